// The language table: loader, start-up chooser, popup chooser and the built-in table.
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/idioma.h"
#include "platform/clock.h"
#include "platform/ini.h"
#include "platform/registry.h"
#include "platform/seam.h"
#include "platform/ui.h"
#include "tests/language/comun.h"
#include "tests/support/temp_store.h"

namespace fs = std::filesystem;

namespace {

// The five font values under kClaveFuentes. The font and Cyrillic tests write and read them as a
// group.
const char* const kFuentes[] = {"MessageBoxFontName", "AppFontName", "DialogFontName",
                                "MenuFontName", "EditorFontName"};
const char* const kTextoReinicio =
    "You must restart your software\nto apply language configuration";

struct Seccion {
  std::string nombre;
  std::vector<std::pair<std::string, std::string>> claves;
};

// A section with keys "0000" to last, each text naming the section and the entry.
Seccion SeccionCompleta(const std::string& nombre, int last = 428) {
  // Key "0000" holds nombre-0, and so on up to last. SeccionCompleta("L2") gives "0005 = L2-5", so
  // any table entry tells which section and key it came from.
  Seccion s{nombre, {}};
  for (int i = 0; i <= last; ++i) s.claves.emplace_back(Clave(i), nombre + "-" + std::to_string(i));
  return s;
}

std::vector<Seccion> Secciones(int n) {
  std::vector<Seccion> v;
  // Sections are named L1..Ln, matching the numbers the chooser gives them, starting at 1.
  for (int i = 1; i <= n; ++i) v.push_back(SeccionCompleta("L" + std::to_string(i)));
  return v;
}

// What a chooser showed, seen from inside its loop.
struct VistaSelector {
  std::string titulo;
  std::vector<std::string> nombres;
  std::vector<int> valores;
  std::vector<std::string> botones;
};

class IdiomaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock is scaled so timed waits run fast. The language folder is the store's folder, so
    // EscribirIni's file is the one loaded. etiqueta is cleared so each test starts with no
    // installed table.
    platform::SetClockScale(0.01);
    InitRunTime(nullptr, nullptr, 0);
    Ondu_FijarDirectorioIdioma(dir_.c_str());
    seam::Reset();
    seam::SetAutoAnswer(true);
    etiqueta = nullptr;
    ONDU_Idioma_RUSO = 0;
    paneles_ = seam::LivePanelCount();
  }

  void TearDown() override {
    // Bumping the generation stops any pending Intentar shot from running its action after the
    // test. ONDU_Idioma_RUSO, etiqueta and code page 1252 are reset for the next test.
    ++generacion_;
    accion_ = nullptr;
    ONDU_Idioma_RUSO = 0;
    etiqueta = nullptr;
    SetLegacyCodePage(1252);
    Ondu_FijarDirectorioIdioma("");
    seam::Reset();
  }

  void EscribirIni(const std::vector<Seccion>& secciones) {
    // Binary mode writes "\n" line ends and the UTF-8 section names byte for byte.
    std::ofstream f(dir_ / "language.ini", std::ios::binary);
    for (const Seccion& s : secciones) {
      f << "[" << s.nombre << "]\n";
      for (const auto& [k, v] : s.claves) f << k << " = " << v << "\n";
    }
  }

  static void Guardar(const char* clave, const char* valor, const char* texto) {
    WT_RegWriteString(WT_KEY_HKLM, clave, valor, texto);
  }
  // The stored text, or nullopt-like "<absent>" when the value is missing.
  static std::string Leer(const char* clave, const char* valor) {
    char texto[300];
    if (WT_RegReadString(WT_KEY_HKLM, clave, valor, texto, sizeof texto, nullptr) != 0)
      return "<absent>";
    return texto;
  }
  static std::string Idioma() { return Leer(kClaveIdioma, kValorIdioma); }

  // Runs `accion` inside the next chooser's loop, once its panel (titled `titulo`) is
  // on top; vista_ receives what the chooser shows at that moment.
  void AlAbrirSelector(const std::string& titulo, std::function<void(int panel)> accion) {
    // The first shot is queued here, before the code under test opens its chooser. The zero-delay
    // timer then fires inside that chooser's event loop.
    titulo_ = titulo;
    accion_ = std::move(accion);
    Intentar(generacion_);
  }

  void Intentar(int generacion) {
    // Each shot re-queues itself until the top panel carries the wanted title, polling once per
    // event-loop pass. The generation is captured by value, so a case already finished by
    // NuevoCaso or TearDown stops the chain.
    QTimer::singleShot(0, [this, generacion] {
      if (generacion != generacion_ || !accion_) return;  // a finished case
      const int panel = seam::TopPanel();
      if (panel <= 0 || seam::PanelTitle(panel) != titulo_) {
        Intentar(generacion);
        return;
      }
      // The view is taken before the action, because the action's commit may close the panel.
      vista_ = Ver(panel);
      abierto_ = true;
      // The action is moved out and accion_ cleared before it runs. Later shots of this generation
      // then do nothing, and the action could arm a new chooser.
      auto accion = std::move(accion_);
      accion_ = nullptr;
      accion(panel);
    });
  }

  // A fresh registry, no table, no records: the next case of a table.
  void NuevoCaso() {
    // Removing the store file, then reloading, empties the registry. The generation bump keeps a
    // leftover action from answering this case's chooser.
    ++generacion_;
    accion_ = nullptr;
    std::error_code ec;
    fs::remove(store_.file(), ec);
    platform::RegistryReload();
    seam::Reset();
    etiqueta = nullptr;
    abierto_ = false;
    vista_ = VistaSelector{};
  }

  static VistaSelector Ver(int panel) {
    VistaSelector v;
    v.titulo = seam::PanelTitle(panel);
    // The ring's labels and values are read by index. The command-button labels are then collected
    // in control-id order from ids 1 to 49.
    const int ring = Control(panel, CTRL_RING, "");
    int n = 0;
    GetNumListItems(panel, ring, &n);
    for (int i = 0; i < n; ++i) {
      std::string nombre;
      int valor = 0;
      GetLabelFromIndex(panel, ring, i, &nombre);
      GetValueFromIndex(panel, ring, i, &valor);
      v.nombres.push_back(nombre);
      v.valores.push_back(valor);
    }
    for (int c = 1; c < 50; ++c) {
      int kind = 0;
      if (GetCtrlAttribute(panel, c, ATTR_CTRL_STYLE, &kind) == 0 && kind == CTRL_COMMAND_BUTTON)
        v.botones.push_back(seam::ControlLabel(panel, c));
    }
    return v;
  }

  // The control of that kind (and label, when not empty) on the panel.
  static int Control(int panel, int kind, const std::string& label) {
    // Returns the lowest matching id in 1–49, or -1 when none matches.
    for (int c = 1; c < 50; ++c) {
      int k = 0;
      if (GetCtrlAttribute(panel, c, ATTR_CTRL_STYLE, &k) != 0 || k != kind) continue;
      if (label.empty() || seam::ControlLabel(panel, c) == label) return c;
    }
    return -1;
  }

  // The start-up chooser: pick language `numero` and press "OK", or press "Quit" (0).
  void ResponderSelector(int numero) {
    // For numero 0 it presses "Quit". Otherwise it sets the ring to the section number and presses
    // "OK".
    AlAbrirSelector("Idioma / Language", [numero](int panel) {
      if (numero == 0) {
        seam::Commit(panel, Control(panel, CTRL_COMMAND_BUTTON, "Quit"));
        return;
      }
      seam::SetValueAndCommit(panel, Control(panel, CTRL_RING, ""), numero);
      seam::Commit(panel, Control(panel, CTRL_COMMAND_BUTTON, "OK"));
    });
  }

  static std::vector<seam::PopupRecord> Mensajes() {
    std::vector<seam::PopupRecord> v;
    for (const auto& p : seam::Popups())
      if (p.kind == seam::PopupKind::Message) v.push_back(p);
    return v;
  }

  // The store's folder holds the language file too.
  testsupport::TempRegistry store_{"vkt1-idioma"};
  // Declared after store_, so store_ is built first in member order and its folder exists when
  // dir_ is taken.
  const fs::path dir_{store_.dir().path()};
  int paneles_ = 0;
  bool abierto_ = false;
  VistaSelector vista_;
  std::string titulo_;
  std::function<void(int)> accion_;
  int generacion_ = 0;
};

// ---- The language number in the registry ------------------------------------------

struct CasoRegistro {
  const char* guardado;   // null: no value
  bool selector;          // the chooser opens (and is answered with language 2)
  int seccion;            // the section the table comes from
  const char* despues;    // the value afterwards
};

TEST_F(IdiomaTest, LanguageNumberFromRegistryOrChooser) {
  // Three sections. A stored value that atoi reads as 1..3 ("3abc" as 3, "  +2" as 2) loads that
  // section with no chooser and is left as stored. Every other value, including "4" above the
  // section count, opens the chooser, which is answered with 2 and then stored as "2".
  const CasoRegistro casos[] = {
      {"1", false, 1, "1"},
      {"3", false, 3, "3"},
      {"3abc", false, 3, "3abc"},       // read as atoi does: not written back
      {"  +2", false, 2, "  +2"},
      {nullptr, true, 2, "2"},
      {"0", true, 2, "2"},
      {"-1", true, 2, "2"},
      {"abc", true, 2, "2"},
      {"4", true, 2, "2"},              // above the number of sections
      {"99999999999999999999", true, 2, "2"},
      {"", true, 2, "2"},
  };
  EscribirIni(Secciones(3));
  for (const CasoRegistro& c : casos) {
    SCOPED_TRACE(c.guardado ? c.guardado : "(none)");
    NuevoCaso();
    if (c.guardado) Guardar(kClaveIdioma, kValorIdioma, c.guardado);
    // An unexpected chooser quits, so that the case fails instead of waiting.
    ResponderSelector(c.selector ? 2 : 0);

    TablaIdioma* t = Ondu_AsignarIdioma();

    ASSERT_NE(t, nullptr);
    // The returned table must also be installed as the global etiqueta.
    EXPECT_EQ(t, etiqueta);
    EXPECT_EQ(abierto_, c.selector);
    const std::string s = "L" + std::to_string(c.seccion) + "-";
    EXPECT_EQ(std::string((*t)[1]), s + "1");
    EXPECT_EQ(std::string((*t)[428]), s + "428");
    EXPECT_EQ(Idioma(), c.despues);
    EXPECT_TRUE(Mensajes().empty());
    EXPECT_EQ(seam::LivePanelCount(), paneles_);  // the chooser is gone
  }
}

TEST_F(IdiomaTest, ChooserListsSectionsInFileOrderWithTheirNumbers) {
  // Names appear in file order with values 1..3. Picking 3 loads "Deutsch" and stores "3".
  EscribirIni({SeccionCompleta("Español"), SeccionCompleta("English"),
               SeccionCompleta("Deutsch")});
  ResponderSelector(3);
  TablaIdioma* t = Ondu_AsignarIdioma();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(vista_.titulo, "Idioma / Language");
  EXPECT_EQ(vista_.nombres, (std::vector<std::string>{"Español", "English", "Deutsch"}));
  EXPECT_EQ(vista_.valores, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(vista_.botones, (std::vector<std::string>{"OK", "Quit"}));
  EXPECT_STREQ((*t)[7], "Deutsch-7");
  EXPECT_EQ(Idioma(), "3");
}

TEST_F(IdiomaTest, ChooserShowsAtMostTwentyLanguages) {
  // Both with 20 and with 21 sections, the ring holds exactly values 1..20, so a 21st section is
  // never offered.
  for (int n : {20, 21}) {
    SCOPED_TRACE(n);
    NuevoCaso();
    EscribirIni(Secciones(n));
    ResponderSelector(20);
    TablaIdioma* t = Ondu_AsignarIdioma();
    ASSERT_NE(t, nullptr);
    std::vector<int> esperados;
    for (int i = 1; i <= 20; ++i) esperados.push_back(i);
    EXPECT_EQ(vista_.valores, esperados);
    EXPECT_EQ(vista_.nombres.back(), "L20");
    EXPECT_STREQ((*t)[0], "L20-0");
    EXPECT_EQ(Idioma(), "20");
  }
}

// "Quit", and "OK" on a file without sections, end the start without a word.
TEST_F(IdiomaTest, ChooserWithoutAnswerEndsTheStartSilently) {
  struct Caso {
    const char* nombre;
    std::vector<Seccion> secciones;
    bool ok;
  };
  const Caso casos[] = {{"quit", Secciones(2), false}, {"ok on an empty ring", {}, true}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    NuevoCaso();
    EscribirIni(c.secciones);
    {
      // A comment line is appended, so even the case without sections has a non-empty file to
      // open.
      std::ofstream f(dir_ / "language.ini", std::ios::app);
      f << "; no more\n";
    }
    AlAbrirSelector("Idioma / Language", [ok = c.ok](int panel) {
      seam::Commit(panel, Control(panel, CTRL_COMMAND_BUTTON, ok ? "OK" : "Quit"));
    });

    EXPECT_EQ(Ondu_AsignarIdioma(), nullptr);

    EXPECT_TRUE(abierto_);
    EXPECT_EQ(etiqueta, nullptr);
    EXPECT_EQ(Idioma(), "<absent>");
    EXPECT_TRUE(seam::Popups().empty());
    EXPECT_EQ(seam::LivePanelCount(), paneles_);
  }
}

// ---- Start-up failures and font values -----------------------------------------------

TEST_F(IdiomaTest, MissingFileShowsItsPath) {
  // A language number is stored, but no language.ini is written.
  Guardar(kClaveIdioma, kValorIdioma, "1");
  EXPECT_EQ(Ondu_AsignarIdioma(), nullptr);
  const auto m = Mensajes();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].title, "Error");
  EXPECT_EQ(m[0].text, "File not found : " + (dir_ / "language.ini").string());
  EXPECT_EQ(etiqueta, nullptr);
}

TEST_F(IdiomaTest, SectionWithoutKeysIsNotFound) {
  // The key-less first section still takes number 1. It is reported not found rather than falling
  // through to section 2.
  EscribirIni({Seccion{"Vacío", {}}, SeccionCompleta("L2")});
  Guardar(kClaveIdioma, kValorIdioma, "1");
  EXPECT_EQ(Ondu_AsignarIdioma(), nullptr);
  const auto m = Mensajes();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].title, "Error");
  EXPECT_EQ(m[0].text, "Language section not found at : " + (dir_ / "language.ini").string());
  EXPECT_EQ(etiqueta, nullptr);
}

TEST_F(IdiomaTest, FontValueSetClearsFontsAndAsksForRestartThenNextStartLoads) {
  EscribirIni(Secciones(2));
  Guardar(kClaveIdioma, kValorIdioma, "2");
  // Outside Cyrillic mode, "Arial CYR" fonts are cleared to empty text. The start then asks for a
  // restart and returns null, keeping the language number. The second start finds them cleared and
  // loads L2.
  for (const char* f : kFuentes) Guardar(kClaveFuentes, f, "Arial CYR");

  EXPECT_EQ(Ondu_AsignarIdioma(), nullptr);
  for (const char* f : kFuentes) EXPECT_EQ(Leer(kClaveFuentes, f), "") << f;
  auto m = Mensajes();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].title, "Restart");
  EXPECT_EQ(m[0].text, kTextoReinicio);
  EXPECT_EQ(etiqueta, nullptr);
  EXPECT_EQ(Idioma(), "2");

  seam::ClearPopups();
  TablaIdioma* t = Ondu_AsignarIdioma();  // the second start
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ((*t)[5], "L2-5");
  EXPECT_TRUE(seam::Popups().empty());
}

TEST_F(IdiomaTest, OnlyDialogFontNameStandsForTheFonts) {
  EscribirIni(Secciones(1));
  Guardar(kClaveIdioma, kValorIdioma, "1");
  Guardar(kClaveFuentes, "AppFontName", "Arial CYR");
  ASSERT_NE(Ondu_AsignarIdioma(), nullptr);
  EXPECT_EQ(Leer(kClaveFuentes, "AppFontName"), "Arial CYR");
  EXPECT_TRUE(seam::Popups().empty());
}

// ---- What the table holds ---------------------------------------------------------

TEST_F(IdiomaTest, TableEndsAtTheFirstMissingKeyAndNeverHandsOutNull) {
  Seccion hueco = SeccionCompleta("Hueco", 9);
  // "Hueco" has keys 0–9 and 11–428, a gap at 10. "Salto" adds "0500", "Larga" runs to 499, and
  // "Corta" stops at 2 plus key "abc".
  for (int i = 11; i <= 428; ++i) hueco.claves.emplace_back(Clave(i), "late");
  Seccion salto = SeccionCompleta("Salto");
  salto.claves.emplace_back("0500", "never read");
  Seccion corta = SeccionCompleta("Corta", 2);
  corta.claves.emplace_back("abc", "not a number");

  struct Caso {
    int numero;
    int tamano;              // slots of the table
    int ultima;              // last entry with its text
  };
  // The expected sizes equal the larger of 429 and the section's key count. Hueco has 428 keys and
  // gets 429 slots; Salto has 430 keys and gets 430. Text ends at the first missing key.
  const Caso casos[] = {{1, 429, 9}, {2, 430, 428}, {3, 500, 499}, {4, 429, 2}};
  EscribirIni({hueco, salto, SeccionCompleta("Larga", 499), corta});
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.numero);
    TablaIdioma* t = nullptr;
    ASSERT_EQ(Ondu_ConstruirTablaIdioma(nullptr, c.numero, &t), 1);
    EXPECT_EQ(t->size(), c.tamano);
    EXPECT_NE(std::string((*t)[c.ultima]), kTextoNoDefinido);
    // Every slot past ultima, two indices beyond the end, -1 and 1 << 30 must all read "NO DEF",
    // never null.
    for (int n = c.ultima + 1; n < t->size() + 2; ++n) EXPECT_STREQ((*t)[n], "NO DEF") << n;
    EXPECT_STREQ((*t)[-1], "NO DEF");
    EXPECT_STREQ((*t)[1 << 30], "NO DEF");
  }
}

TEST_F(IdiomaTest, AccessorWithoutTableReadsNoDef) {
  // Before any table exists, texts read "NO DEF". Entry 429 lies past a 429-slot table.
  EXPECT_STREQ(ONDU_Texto(1), "NO DEF");
  EscribirIni(Secciones(1));
  Guardar(kClaveIdioma, kValorIdioma, "1");
  ASSERT_NE(Ondu_AsignarIdioma(), nullptr);
  EXPECT_STREQ(ONDU_Texto(12), "L1-12");
  EXPECT_STREQ(ONDU_Texto(429), "NO DEF");
}

// A replaced table stays: texts taken from it stay valid.
TEST_F(IdiomaTest, TextsOfAnEarlierTableStayValid) {
  EscribirIni(Secciones(2));
  Guardar(kClaveIdioma, kValorIdioma, "1");
  ASSERT_NE(Ondu_AsignarIdioma(), nullptr);
  const char* antes = ONDU_Texto(3);
  TablaIdioma* otra = nullptr;
  // The second table is installed by hand. The pointer taken from the first must still read its
  // old text.
  ASSERT_EQ(Ondu_ConstruirTablaIdioma(nullptr, 2, &otra), 1);
  etiqueta = otra;
  EXPECT_STREQ(antes, "L1-3");
  EXPECT_STREQ(ONDU_Texto(3), "L2-3");
}

// ---- Section names ------------------------------------------------------------------

TEST_F(IdiomaTest, LongNamesAreCutForTheChooserButKeptWholeForLoading) {
  // Two names alike in their first 99 bytes; the cut falls inside a two-byte letter.
  const std::string comun = std::string(98, 'a') + "é";
  // Each name is 98 'a' bytes plus the two-byte "é". The first slot reads only the 98 'a's, so the
  // cut drops the whole letter, not half of it. Loading section 2 still uses its full name.
  EscribirIni({SeccionCompleta(comun + "uno"), SeccionCompleta(comun + "dos")});

  std::vector<char> nombres(2 * kLongNombreIdioma);
  ASSERT_EQ(Ondu_ObtenerIdiomas(nullptr, nombres.data(), static_cast<int>(nombres.size())), 2);
  EXPECT_EQ(std::string(nombres.data()), std::string(98, 'a'));
  EXPECT_TRUE(platform::IsValidUtf8(nombres.data() + kLongNombreIdioma));

  TablaIdioma* t = nullptr;
  ASSERT_EQ(Ondu_ConstruirTablaIdioma(nullptr, 2, &t), 1);
  EXPECT_EQ(std::string((*t)[0]), comun + "dos-0");
}

TEST_F(IdiomaTest, NamesFillOnlyTheSlotsTheBufferHolds) {
  EscribirIni(Secciones(5));
  EXPECT_EQ(Ondu_NumeroDeIdiomas(nullptr), 5);
  // An exact heap buffer: a write past it fails under the address sanitizer.
  std::vector<char> nombres(2 * kLongNombreIdioma + 50);
  EXPECT_EQ(Ondu_ObtenerIdiomas(nullptr, nombres.data(), static_cast<int>(nombres.size())), 2);
  EXPECT_STREQ(nombres.data() + kLongNombreIdioma, "L2");
}

// ---- The popup chooser ----------------------------------------------------------------

TEST_F(IdiomaTest, PopupChooserUsesTableTextsAndStoresNothing) {
  Seccion s = SeccionCompleta("Uno");
  // Entries 10, 86 and 341 become the OK button, the cancel button and the chooser's title.
  // Pressing "Anular" gives -1; "Vale" gives the ring's value. The stored number stays "1" in all
  // three cases.
  s.claves[10].second = "Vale";
  s.claves[86].second = "Anular";
  s.claves[341].second = "Lengua";
  EscribirIni({s, SeccionCompleta("Dos"), SeccionCompleta("Tres")});
  Guardar(kClaveIdioma, kValorIdioma, "1");
  ASSERT_NE(Ondu_AsignarIdioma(), nullptr);

  struct Caso {
    const char* boton;
    int elegido;
    int resultado;
  };
  for (const Caso& c : {Caso{"Vale", 3, 3}, Caso{"Anular", 3, -1}, Caso{"Vale", 1, 1}}) {
    SCOPED_TRACE(std::string(c.boton) + " " + std::to_string(c.elegido));
    abierto_ = false;
    AlAbrirSelector("Lengua", [c](int panel) {
      seam::SetValueAndCommit(panel, Control(panel, CTRL_RING, ""), c.elegido);  // ignored event
      seam::Commit(panel, Control(panel, CTRL_COMMAND_BUTTON, c.boton));
    });
    EXPECT_EQ(Ondu_Modificar_Idioma_Seleccionado(), c.resultado);
    EXPECT_TRUE(abierto_);
    EXPECT_EQ(vista_.botones, (std::vector<std::string>{"Vale", "Anular"}));
    EXPECT_EQ(vista_.valores, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Idioma(), "1");
    EXPECT_EQ(seam::LivePanelCount(), paneles_);
  }
}

// ---- The built-in Cyrillic table ---------------------------------------------------------

TEST_F(IdiomaTest, CyrillicModeWithoutFontsWritesThemAndAsksForRestart) {
  // In Cyrillic mode with no font values, all five are set to "Arial CYR". The start then asks for
  // a restart and returns null.
  ONDU_Idioma_RUSO = 1;
  EXPECT_EQ(Ondu_AsignarIdioma(), nullptr);
  for (const char* f : kFuentes) EXPECT_EQ(Leer(kClaveFuentes, f), "Arial CYR") << f;
  const auto m = Mensajes();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].title, "Restart");
  EXPECT_EQ(m[0].text, kTextoReinicio);
}

TEST_F(IdiomaTest, CyrillicModeBuildsTheBuiltInTable) {
  ONDU_Idioma_RUSO = 1;
  // With the fonts set, the built-in table is in Windows-1251, so its texts are decoded with
  // Cp1251ToUtf8. Nothing is stored as a language number, and no message appears.
  for (const char* f : kFuentes) Guardar(kClaveFuentes, f, "Arial CYR");
  // No file and no language number: neither is used.
  TablaIdioma* t = Ondu_AsignarIdioma();
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->cp1251);
  EXPECT_EQ(t->size(), kTamTablaRusa);
  EXPECT_EQ(platform::Cp1251ToUtf8((*t)[12]), "Напряжение");
  EXPECT_EQ(platform::Cp1251ToUtf8((*t)[341]), "Язык");
  EXPECT_EQ(ToUtf8((*t)[341]), "Язык");  // the UI shows it in Cyrillic
  for (int n : {0, 3, 377, 378, 402, 403, 404, 405, 428, 499, 500})
    EXPECT_STREQ((*t)[n], "NO DEF") << n;
  EXPECT_EQ(Idioma(), "<absent>");
  EXPECT_TRUE(seam::Popups().empty());
}

// Every read entry below 378 has a Russian text, in Windows-1251: a text that passed
// for UTF-8 would not be decoded as Cyrillic by the UI.
TEST(TablaRusa, EveryReadEntryHasAWindows1251Text) {
  // Entries that no code reads must be "NO DEF". Entries that are read must have text that is not
  // valid UTF-8. Indices kEntradasRusas and -1 fall outside the table.
  std::set<int> leidas(EntradasLeidas().begin(), EntradasLeidas().end());
  for (int n = 0; n < kEntradasRusas; ++n) {
    const std::string texto = Ondu_TextoRuso(n);
    if (!leidas.count(n)) {
      EXPECT_EQ(texto, kTextoNoDefinido) << n;
      continue;
    }
    EXPECT_NE(texto, kTextoNoDefinido) << n;
    EXPECT_FALSE(platform::IsValidUtf8(texto)) << n;
  }
  EXPECT_STREQ(Ondu_TextoRuso(kEntradasRusas), "NO DEF");
  EXPECT_STREQ(Ondu_TextoRuso(-1), "NO DEF");
}

}  // namespace
