// The link settings of the main panel and its link switch.
#pragma once

// Link settings: every device operation takes its link arguments from these.
extern int Puerto;                 // COM port number, or 99 for the TCP link
extern int Velocidad;              // baud rate
extern int Modo;                   // framing 0 to 3: 8N1, 8O1, 8E1, 8N2
extern int Bits;                   // data bits
extern int Paridad;                // 0 none, 1 odd, 2 even
extern int Stops;                  // stop bits
extern unsigned char Identidad;    // Modbus slave address
constexpr int kLongIP = 15;
extern char IP[kLongIP + 1];       // "" on a serial link
extern int TCP_Puerto;             // 502 Modbus/TCP, other RTU over TCP, 0 on a serial link
extern char Telefono[20];          // modem number; nothing writes it
extern int resultado_apertura;     // status of the last open
extern const char* texto_error_apertura;  // error text of the last failed serial open

// Link switch callback (commit): calls VKT1_Comunicaciones_On_Off.
int VKT1_Seleccionar_Puerto(int panel, int control, int event, void* callbackData,
                            int eventData1, int eventData2);
// Opens or closes the link as the link switch of `panel` says, and dims the
// controls that do not apply to the chosen link.
void VKT1_Comunicaciones_On_Off(int panel);
