// The timed error box: which messages are logged and shown, the log line,
// the 2.0 s close, the OK button, the layout, and boxes within boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link_fixture.h"

namespace link_test {
namespace {

// The box's timing is checked within a fraction of a second: a slower clock
// keeps the real-time jitter of a loaded machine small in program time.
class ErrorBox : public LinkTest {
 protected:
  // Runs after the base SetUp, so this scale is the one the tests run under.
  void SetUp() override {
    LinkTest::SetUp();
    platform::SetClockScale(0.05);
  }
};

// The place goes on its own line after the text. In the log line that line feed becomes a space,
// giving "No response (:3)".
std::string Mensaje(const char* texto, const char* lugar = "(:3)") {
  return std::string(texto) + "\n" + lugar;
}

// Each case sets both settings and reads the effect. Only a log setting of exactly 1 writes a
// line, and only for communication errors, never for the exception text kTexto21. Any nonzero show
// setting, or the exception text, opens the box. A shown box keeps the call for at least
// kSegundosCajaError, while a silent one returns in well under a second.
TEST_F(ErrorBox, FilterBySettings) {
  struct Caso {
    int log;
    int show;
    std::string mensaje;
    bool registrado;
    bool mostrado;
  };
  const std::vector<Caso> casos = {
      {0, 0, Mensaje(kTexto24), false, false},
      {0, 0, Mensaje(kTexto21), false, true},   // an exception: not a communication error
      {1, 0, Mensaje(kTexto24), true, false},
      {1, 0, Mensaje(kTexto25), true, false},
      {1, 0, std::string(kTexto22) + " COM 4", true, false},
      {1, 0, std::string("x ") + kTexto23, true, false},
      {1, 0, Mensaje(kTexto21), false, true},
      {2, 0, Mensaje(kTexto24), false, false},  // only exactly 1 logs
      {1, 1, Mensaje(kTexto24), true, true},
      {0, 5, Mensaje(kTexto25), false, true},   // any value but 0 shows
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE("log " + std::to_string(c.log) + " show " + std::to_string(c.show) + ": " +
                 c.mensaje);
    // Each case starts with no log file, so a non-empty log means this case wrote it.
    std::filesystem::remove(trabajo_ / kFicheroLogComunicacion);
    seam::ClearPopups();
    ONDU_Loggea_errores_comunicacion = c.log;
    ONDU_Visualiza_errores_comunicacion = c.show;
    const double t0 = Timer();
    Ondu_Visualiza_mensaje_de_error("title", c.mensaje.c_str());
    const double t = Timer() - t0;
    EXPECT_EQ(!LeerLog().empty(), c.registrado);
    EXPECT_EQ(Cajas().size(), c.mostrado ? 1u : 0u);
    if (c.mostrado) {
      // The box closes itself on a timer, so showing it holds the caller for the whole period.
      EXPECT_GE(t, kSegundosCajaError);
    } else {
      EXPECT_LT(t, 1.0);
    }
  }
  // The title is never tested.
  ONDU_Loggea_errores_comunicacion = 1;
  std::filesystem::remove(trabajo_ / kFicheroLogComunicacion);
  // The same text given as the title instead of the message writes nothing. Only the message is
  // searched for the error texts.
  Ondu_Visualiza_mensaje_de_error(kTexto24, "something else");
  EXPECT_TRUE(LeerLog().empty());
}

// The fixed clock makes every line start with "14-12-2026 08:09:10 ". Each CR and each LF in the
// message becomes one space. So "\r\n" gives the two spaces before "at", and the final "\n" leaves
// a trailing space before the line's own line feed.
TEST_F(ErrorBox, LogLineStaysOneLine) {
  platform::SetFixedDateTime(2026, 12, 14, 8, 9, 10);
  ONDU_Loggea_errores_comunicacion = 1;
  Ondu_Visualiza_mensaje_de_error("t", Mensaje(kTexto24).c_str());
  Ondu_Visualiza_mensaje_de_error("t", (std::string(kTexto25) + "\r\nat\rthe\nend\n").c_str());
  Ondu_Visualiza_mensaje_de_error("t", kTexto23);
  EXPECT_EQ(LeerLog(),
            "14-12-2026 08:09:10 No response (:3)\n"
            "14-12-2026 08:09:10 CRC error  at the end \n"
            "14-12-2026 08:09:10 Error writing to the port\n");
}

TEST_F(ErrorBox, UnwritableLogIsSkipped) {
  ONDU_Loggea_errores_comunicacion = 1;
  ONDU_Visualiza_errores_comunicacion = 1;
  // A directory with the log file's name makes the file impossible to open for writing.
  std::filesystem::create_directory(trabajo_ / kFicheroLogComunicacion);  // cannot be opened
  Ondu_Visualiza_mensaje_de_error("t", Mensaje(kTexto24).c_str());
  EXPECT_EQ(Cajas().size(), 1u);  // it goes on to show the box
}

// Day and month are padded to two digits and joined by dashes. That is ten characters plus the
// terminator, which is why the buffer holds 11.
TEST_F(ErrorBox, DateText) {
  char fecha[11];
  platform::SetFixedDateTime(2026, 12, 14, 0, 0, 0);
  Ondu_Trae_Fecha_dd_mm_aaaa(fecha);
  EXPECT_STREQ(fecha, "14-12-2026");
  platform::SetFixedDateTime(2027, 1, 5, 23, 59, 59);
  Ondu_Trae_Fecha_dd_mm_aaaa(fecha);
  EXPECT_STREQ(fecha, "05-01-2027");
}

// The watcher notes when the box first appears, so the wait is measured from the moment it was
// shown. The unchanged panel count and the empty list of visible panels show that the box's panel
// was discarded, not just hidden.
TEST_F(ErrorBox, ClosesItselfAfterTwoSeconds) {
  const int vivos = seam::LivePanelCount();
  double mostrada = 0;
  EnLaEspera visto([] { return Ondu_Caja_error_en_pantalla(nullptr) != 0; },
                   [&] { mostrada = Timer(); });
  const double t0 = Timer();
  Ondu_Visualiza_mensaje_de_error("A title", "A message");
  const double fin = Timer();
  ASSERT_TRUE(visto.hecho());
  EXPECT_GE(fin - t0, 2.0);
  // Shown, it waits its 2.0 s and no more than a moment beyond.
  EXPECT_GE(fin - mostrada, 2.0 - 0.5);
  EXPECT_LT(fin - mostrada, 3.0);
  auto cajas = Cajas();
  ASSERT_EQ(cajas.size(), 1u);
  EXPECT_EQ(cajas[0].title, "A title");
  EXPECT_NE(cajas[0].text.find("A message"), std::string::npos);
  EXPECT_EQ(seam::LivePanelCount(), vivos);
  EXPECT_TRUE(seam::VisiblePanels().empty());
}

// Committing the box's own button from inside its wait ends the wait within half a second. It also
// sets mensaje_cerrado to 1, and once the call returns no box is left on screen.
TEST_F(ErrorBox, OkClosesAtOnce) {
  const int vivos = seam::LivePanelCount();
  mensaje_cerrado = 0;
  double pulsado = 0;
  EnLaEspera ok([] { return Ondu_Caja_error_en_pantalla(nullptr) != 0; }, [&] {
    int boton = 0;
    int panel = Ondu_Caja_error_en_pantalla(&boton);
    pulsado = Timer();
    seam::Commit(panel, boton);
  });
  ASSERT_TRUE(ok.armado());
  Ondu_Visualiza_mensaje_de_error("t", "press OK");
  const double fin = Timer();
  EXPECT_TRUE(ok.hecho());
  EXPECT_LT(fin - pulsado, 0.5);
  EXPECT_EQ(mensaje_cerrado, 1);
  EXPECT_EQ(seam::LivePanelCount(), vivos);
  EXPECT_EQ(Ondu_Caja_error_en_pantalla(nullptr), 0);
}

// The box is 95 high with its text at top 18, left 20. Its width is the text width, but at least
// 90, plus 40. The 75 by 25 button sits at top 55, centred: its left is width / 2 − 37.5, cut to
// an integer.
TEST_F(ErrorBox, Layout) {
  struct Caso {
    const char* mensaje;
  };
  for (const char* mensaje :
       {"x", "A much longer message that needs a wider box than the smallest one\n(10.0.0.1:502)"}) {
    SCOPED_TRACE(mensaje);
    CajaError caja;
    const int panel = Ondu_Construir_caja_error("Title", mensaje, &caja);
    ASSERT_GT(panel, 0);
    int ancho = 0, alto = 0, anchoTexto = 0, top = 0, left = 0;
    GetPanelAttribute(panel, ATTR_WIDTH, &ancho);
    GetPanelAttribute(panel, ATTR_HEIGHT, &alto);
    GetCtrlAttribute(panel, caja.texto, ATTR_WIDTH, &anchoTexto);
    EXPECT_EQ(alto, 95);
    GetCtrlAttribute(panel, caja.texto, ATTR_TOP, &top);
    GetCtrlAttribute(panel, caja.texto, ATTR_LEFT, &left);
    EXPECT_EQ(top, 18);
    EXPECT_EQ(left, 20);
    EXPECT_EQ(ancho, std::max(anchoTexto, 90) + 40);
    int bTop = 0, bLeft = 0, bAncho = 0, bAlto = 0;
    GetCtrlAttribute(panel, caja.boton, ATTR_TOP, &bTop);
    GetCtrlAttribute(panel, caja.boton, ATTR_LEFT, &bLeft);
    GetCtrlAttribute(panel, caja.boton, ATTR_WIDTH, &bAncho);
    GetCtrlAttribute(panel, caja.boton, ATTR_HEIGHT, &bAlto);
    EXPECT_EQ(bTop, 55);
    EXPECT_EQ(bAncho, 75);
    EXPECT_EQ(bAlto, 25);
    EXPECT_EQ(bLeft, static_cast<int>(ancho / 2 - 37.5));
    EXPECT_EQ(seam::ControlLabel(panel, caja.boton), "OK");
    EXPECT_EQ(seam::PanelTitle(panel), "Title");
    // "x" is narrower than 90, so the width is 90 + 40 = 130. The button's left is 65 − 37.5 =
    // 27.5, which truncates to 27.
    if (std::string(mensaje) == "x") {
      EXPECT_EQ(ancho, 130);
      EXPECT_EQ(bLeft, 27);
    } else {
      EXPECT_GT(ancho, 130);
    }
    DiscardPanel(panel);
  }
}

// A box opened during another's wait and closed by its OK ends only its own wait.
TEST_F(ErrorBox, InnerBoxDoesNotEndTheOuterWait) {
  const int vivos = seam::LivePanelCount();
  int exterior = 0;
  // This fires only for a box on screen that differs from the outer one, so its OK press reaches
  // the inner box alone.
  EnLaEspera okInterior(
      [&] {
        int p = Ondu_Caja_error_en_pantalla(nullptr);
        return exterior != 0 && p != 0 && p != exterior;
      },
      [&] {
        int boton = 0;
        int panel = Ondu_Caja_error_en_pantalla(&boton);
        seam::Commit(panel, boton);
      });
  double abierta = 0;
  double vuelta = 0;
  // This runs inside the outer box's wait, records that box's panel, then opens the inner box from
  // within it.
  EnLaEspera abrirInterior([] { return Ondu_Caja_error_en_pantalla(nullptr) != 0; }, [&] {
    exterior = Ondu_Caja_error_en_pantalla(nullptr);
    abierta = Timer();
    Ondu_Visualiza_mensaje_de_error("inner", "inner box");
    vuelta = Timer();
  });
  Ondu_Visualiza_mensaje_de_error("outer", "outer box");
  const double fin = Timer();
  ASSERT_TRUE(abrirInterior.hecho());
  ASSERT_TRUE(okInterior.hecho());
  // The inner box ended at its OK, well before its 2.0 s.
  EXPECT_LT(vuelta - abierta, 1.5);
  // The outer box went on waiting its own 2.0 s and then took itself away.
  EXPECT_GE(fin - abierta, 2.0 - 0.5);
  EXPECT_EQ(seam::LivePanelCount(), vivos);
  // Both the outer and the inner box were shown, so two boxes are recorded.
  EXPECT_EQ(Cajas().size(), 2u);
}

// With nothing in the store, both settings read as 0. The stored values are then taken as written,
// so 3 stays 3 and is not reduced to 1.
TEST_F(ErrorBox, SettingsFromTheRegistryStore) {
  ONDU_Leer_Ajustes_Errores();
  EXPECT_EQ(ONDU_Loggea_errores_comunicacion, 0);
  EXPECT_EQ(ONDU_Visualiza_errores_comunicacion, 0);
  ASSERT_EQ(WT_RegWriteULong(WT_KEY_HKLM, kClaveErrores, "LogCommErrors", 1), WT_NoError);
  ASSERT_EQ(WT_RegWriteULong(WT_KEY_HKLM, kClaveErrores, "ShowCommErrors", 3), WT_NoError);
  ONDU_Leer_Ajustes_Errores();
  EXPECT_EQ(ONDU_Loggea_errores_comunicacion, 1);
  EXPECT_EQ(ONDU_Visualiza_errores_comunicacion, 3);
}

}  // namespace
}  // namespace link_test
