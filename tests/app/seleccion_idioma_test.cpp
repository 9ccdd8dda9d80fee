// The language menu: stored number, closing message, the table for later panels.
#include "app/seleccion_idioma.h"

#include "app/toma_datos.h"
#include "app_fixture.h"

namespace apptest {
namespace {

struct CasoIdioma {
  const char* nombre;
  // The value the choice must store in the registry.
  int numero;
  int item;                 // menu item of the main panel
  void (*gemelo)();         // the twin nobody calls
  // Expected title and text of the restart message.
  const char* titulo;
  const char* texto;
};

// Each language's menu item and direct entry point, with the message expected from it.
const CasoIdioma kCasos[] = {
    {"Spanish", 1, MENU_IDIOMA_ESP, VKT1_Selecciona_Idioma_ESP, "Advertencia!!!",
     "Reiniciar el programa para aplicar los cambios"},
    {"English", 2, MENU_IDIOMA_ENG, VKT1_Selecciona_Idioma_ENG, "Warning!!!",
     "Please, Restart the software to apply the changes"},
    {"German", 3, MENU_IDIOMA_ALE, VKT1_Selecciona_Idioma_ALE, "Warning!!!",
     "Bitte, Starten Sie die Software, um die Änderungen zu übernehmen"},
    {"Portuguese", 4, MENU_IDIOMA_POR, VKT1_Selecciona_Idioma_POR, "Atenção!!!",
     "Por favor, Reinicie o software para aplicar as alterações"},
    {"Italian", 5, MENU_IDIOMA_ITA, VKT1_Selecciona_Idioma_ITA, "Avvertenza!!!",
     "Per favore, Riavviare il software per applicare le modifiche"},
};

class SeleccionTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // Started in language 1; the chosen one differs unless it is 1 again.
    WT_RegWriteString(WT_KEY_HKLM, kClaveIdioma, kValorIdioma, "1");
    AbrirPrincipal(1);
  }

  // Choosing a language must not relabel the main panel that is already open.
  void EsperaPrincipalSinCambios() {
    EXPECT_EQ(seam::ControlLabel(principal, PRINCIPAL_PUERTO), Marca(1, 17));
    EXPECT_EQ(seam::MenuItemName(principal, MENU_IDIOMA), Marca(1, 341));
  }
};

class SeleccionIdiomaTest : public SeleccionTest,
                            public ::testing::WithParamInterface<std::tuple<CasoIdioma, bool>> {};

TEST_P(SeleccionIdiomaTest, StoresTheNumberRebuildsTheTableAndAsksForARestart) {
  const auto& [caso, porMenu] = GetParam();
  // A pointer into the old table is kept to check that its texts are still readable after the
  // table is rebuilt.
  const char* anterior = etiqueta->operator[](17);
  if (porMenu) {
    ASSERT_EQ(seam::ChooseMenuItem(principal, caso.item), 0);
  } else {
    caso.gemelo();
  }

  EXPECT_EQ(LeerRegistro(kClaveIdioma, kValorIdioma), std::to_string(caso.numero));
  const auto popups = seam::Popups();
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(popups[0].title, caso.titulo);
  EXPECT_EQ(popups[0].text, caso.texto);
  // ONDU_Texto reads from the newly built table.
  EXPECT_EQ(std::string(ONDU_Texto(17)), Marca(caso.numero, 17));
  EXPECT_EQ(std::string(anterior), Marca(1, 17)) << "a text of the old table went away";
  EsperaPrincipalSinCambios();

  // The next panel speaks the new language.
  ASSERT_EQ(seam::Commit(principal, PRINCIPAL_TOMA_DATOS), 0);
  EXPECT_EQ(seam::PanelTitle(panel_toma_datos), Marca(caso.numero, 2));
  EXPECT_EQ(seam::ControlText(panel_toma_datos, TOMA_DATOS_TENSION),
            Marca(caso.numero, 12) + " (V)");
  seam::Commit(panel_toma_datos, TOMA_DATOS_CERRAR);
  EsperaPrincipalSinCambios();
}

INSTANTIATE_TEST_SUITE_P(
    Languages, SeleccionIdiomaTest,
    ::testing::Combine(::testing::ValuesIn(kCasos), ::testing::Bool()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).nombre) +
             (std::get<1>(info.param) ? "_Menu" : "_Twin");
    });

// With fonts left by another language, choosing English only clears the five font values. The
// stored language and the table stay as they were, and a restart message is shown.
TEST_F(SeleccionTest, FontLeftByAnotherLanguageOnlyClearsTheFonts) {
  WT_RegWriteString(WT_KEY_HKLM, kClaveFuentes, "DialogFontName", "Arial CYR");
  WT_RegWriteString(WT_KEY_HKLM, kClaveFuentes, "AppFontName", "Arial CYR");
  const TablaIdioma* antes = etiqueta;
  seam::ChooseMenuItem(principal, MENU_IDIOMA_ENG);

  for (const char* v : {"MessageBoxFontName", "AppFontName", "DialogFontName", "MenuFontName",
                        "EditorFontName"}) {
    EXPECT_EQ(LeerRegistro(kClaveFuentes, v), "") << v;
  }
  EXPECT_EQ(LeerRegistro(kClaveIdioma, kValorIdioma), "1");
  EXPECT_EQ(etiqueta, antes);
  const auto* m = UltimoMensaje();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->title, "Restart");
  EXPECT_EQ(m->text, "You must restart your software\nto apply language configuration");
}

TEST_F(SeleccionTest, MissingSectionStoresTheNumberButKeepsTheTable) {
  // The file is rewritten with sections 1 to 4 only, so Italian, number 5, has no section.
  EscribirIdiomas(dir / "lang", 4);
  const TablaIdioma* antes = etiqueta;
  seam::ChooseMenuItem(principal, MENU_IDIOMA_ITA);

  EXPECT_EQ(LeerRegistro(kClaveIdioma, kValorIdioma), "5");
  EXPECT_EQ(etiqueta, antes);
  const auto* m = UltimoMensaje();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->title, "Error");
  EXPECT_EQ(m->text, "Language section not found at : " + (dir / "lang" / "language.ini").string());
}

// Without a language file the choice stores nothing, keeps the table and reports the missing path.
TEST_F(SeleccionTest, MissingFileChangesNothing) {
  const fs::path vacio = dir / "empty";
  fs::create_directories(vacio);
  Ondu_FijarDirectorioIdioma(vacio.c_str());
  const TablaIdioma* antes = etiqueta;
  seam::ChooseMenuItem(principal, MENU_IDIOMA_POR);

  EXPECT_EQ(LeerRegistro(kClaveIdioma, kValorIdioma), "1");
  EXPECT_EQ(etiqueta, antes);
  const auto* m = UltimoMensaje();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->title, "Error");
  EXPECT_EQ(m->text, "File not found : " + (vacio / "language.ini").string());
}

}  // namespace
}  // namespace apptest
