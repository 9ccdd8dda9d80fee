// The main panel's link switch.
#include "app/enlace.h"

#include <cstring>

#include "app/paneles.h"
#include "link/modbus.h"
#include "platform/serial.h"
#include "platform/ui.h"

int Puerto = 0;
int Velocidad = 0;
int Modo = 0;
int Bits = 0;
int Paridad = 0;
int Stops = 0;
unsigned char Identidad = 0;
char IP[kLongIP + 1] = "";
int TCP_Puerto = 0;
char Telefono[20] = "";
int resultado_apertura = 0;
const char* texto_error_apertura = "";

namespace {

struct Trama {
  int bits;
  int paridad;
  int stops;
};
// Indexed by Modo, each row gives data bits, parity and stop bits. For example, Modo 1 gives 8
// bits, parity 1 (odd) and 1 stop bit.
constexpr Trama kTramas[4] = {{8, 0, 1}, {8, 1, 1}, {8, 2, 1}, {8, 0, 2}};

void Atenuar(int panel, int control, int dimmed) {
  SetCtrlAttribute(panel, control, ATTR_DIMMED, dimmed);
}

// Serial controls against TCP controls.
void DisposicionSerie(int panel, int serie, int tcp) {
  Atenuar(panel, PRINCIPAL_MODO, serie);
  Atenuar(panel, PRINCIPAL_VELOCIDAD, serie);
  Atenuar(panel, PRINCIPAL_PUERTO, serie);
  Atenuar(panel, PRINCIPAL_IP, tcp);
  Atenuar(panel, PRINCIPAL_TCP_PUERTO, tcp);
}

}  // namespace

int VKT1_Seleccionar_Puerto(int panel, int /*control*/, int event, void* /*callbackData*/,
                            int /*eventData1*/, int /*eventData2*/) {
  if (event == EVENT_COMMIT) VKT1_Comunicaciones_On_Off(panel);
  return 0;
}

void VKT1_Comunicaciones_On_Off(int panel) {
  int identidad = 0;
  // The slave address is taken from its control on every commit, switching off included.
  GetCtrlVal(panel, PRINCIPAL_IDENTIDAD, &identidad);
  Identidad = static_cast<unsigned char>(identidad);

  int encendido = 0;
  GetCtrlVal(panel, PRINCIPAL_ENLACE, &encendido);
  // Any value other than 1 counts as off. The port closed is the one stored in Puerto by the last
  // switch-on.
  if (encendido != 1) {
    DisposicionSerie(panel, 0, 0);
    Ondu_Cerrar_Puerto(Puerto);
    return;
  }

  GetCtrlVal(panel, PRINCIPAL_PUERTO, &Puerto);
  GetCtrlVal(panel, PRINCIPAL_VELOCIDAD, &Velocidad);
  GetCtrlVal(panel, PRINCIPAL_MODO, &Modo);

  // The TCP link passes Bits, Paridad and Stops as a previous serial open left them.
  if (Puerto == kPuertoTCP) {
    DisposicionSerie(panel, 1, 0);
    GetCtrlVal(panel, PRINCIPAL_IP, IP);
    GetCtrlVal(panel, PRINCIPAL_TCP_PUERTO, &TCP_Puerto);
    // The port is masked to 16 bits, so 70000 would open 4464.
    resultado_apertura = Ondu_Abrir_Puerto(Puerto, Velocidad, Bits, Paridad, Stops,
                                           static_cast<unsigned short>(TCP_Puerto & 0xFFFF), IP);
    // Only a negative result is a failure. The TCP branch leaves texto_error_apertura unchanged.
    if (resultado_apertura < 0) MessagePopup("TCP Client", "Connection to server failed !");
    return;
  }

  // Any other framing keeps the values of the previous open.
  if (Modo >= 0 && Modo < 4) {
    Bits = kTramas[Modo].bits;
    Paridad = kTramas[Modo].paridad;
    Stops = kTramas[Modo].stops;
  }
  // A serial link clears the TCP settings, so they read "" and 0 until the next TCP open.
  TCP_Puerto = 0;
  IP[0] = '\0';
  resultado_apertura = Ondu_Abrir_Puerto(Puerto, Velocidad, Bits, Paridad, Stops, 0, "");
  if (resultado_apertura < 0) {
    texto_error_apertura = GetRS232ErrorString(resultado_apertura);
    MessagePopup("Apertura del Puerto", texto_error_apertura);
  }
  // The TCP controls are dimmed whether or not the open succeeded.
  DisposicionSerie(panel, 0, 1);
}
