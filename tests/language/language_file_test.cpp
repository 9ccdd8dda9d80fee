// The shipped "language.ini": five complete languages in the menu's order.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/idioma.h"
#include "platform/ini.h"
#include "platform/system.h"
#include "tests/language/comun.h"

namespace {

// Main-panel buttons: they must fit their button.
const int kBotones[] = {1, 2, 15, 250, 319, 402, 403, 404, 405, 428};

// Counts characters by skipping UTF-8 continuation bytes (10xxxxxx). "Español" is 8 bytes but 7
// characters.
std::size_t Caracteres(const std::string& utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

struct IniBorrador {
  // Lets unique_ptr free the IniFile with Ini_Dispose.
  void operator()(IniFile* ini) const { Ini_Dispose(ini); }
};

class FicheroIdiomas : public ::testing::Test {
 protected:
  void SetUp() override {
    Ondu_FijarDirectorioIdioma("");
    // Reads the shipped file from the project folder. A failed read in SetUp stops the test.
    ruta_ = ProjectDir() + "/language.ini";
    ini_.reset(Ini_New(0));
    ASSERT_EQ(Ini_ReadFromFile(ini_.get(), ruta_.c_str()), 0) << ruta_;
  }
  std::string Texto(const char* seccion, int n) {
    std::string t;
    // A missing key leaves t empty, which the completeness test counts as a failure.
    Ini_GetStringCopy(ini_.get(), seccion, Clave(n).c_str(), &t);
    return t;
  }
  std::string ruta_;
  std::unique_ptr<IniFile, IniBorrador> ini_;
};

TEST_F(FicheroIdiomas, FileIsUtf8WithTheFiveLanguagesInMenuOrder) {
  std::ifstream f(ruta_, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  EXPECT_TRUE(platform::IsValidUtf8(bytes));  // no conversion from Windows-1252 on reading

  const std::vector<std::string> esperados = {"Español", "English", "Deutsch", "Português",
                                              "Italiano"};
  ASSERT_EQ(Ini_NumberOfSections(ini_.get()), 5);
  for (int i = 0; i < 5; ++i) {
    const char* nombre = nullptr;
    // Section numbers start at 1, so the i-th name is requested as i + 1.
    ASSERT_EQ(Ini_NthSectionName(ini_.get(), i + 1, &nombre), 1);
    EXPECT_EQ(std::string(nombre), esperados[static_cast<std::size_t>(i)]);
  }
}

TEST_F(FicheroIdiomas, EverySectionIsCompleteAndEveryReadEntryHasItsText) {
  for (int s = 1; s <= Ini_NumberOfSections(ini_.get()); ++s) {
    const char* p = nullptr;
    ASSERT_EQ(Ini_NthSectionName(ini_.get(), s, &p), 1);
    const std::string seccion = p;
    SCOPED_TRACE(seccion);
    // Each section must hold every key below kMinEntradas. Every read entry needs real text, and
    // each button text must fit in 20 characters.
    for (int n = 0; n < kMinEntradas; ++n) {
      EXPECT_EQ(Ini_ItemExists(ini_.get(), seccion.c_str(), Clave(n).c_str()), 1) << Clave(n);
    }
    for (int n : EntradasLeidas()) {
      const std::string t = Texto(seccion.c_str(), n);
      EXPECT_FALSE(t.empty()) << n;
      EXPECT_NE(t, kTextoNoDefinido) << n;
    }
    for (int n : kBotones) EXPECT_LE(Caracteres(Texto(seccion.c_str(), n)), 20u) << n;

    // The table the loader builds from it has every entry up to 428.
    TablaIdioma* t = nullptr;
    // The loader is given the shipped path and section number s, and its entry 428 must match the
    // file's text.
    ASSERT_EQ(Ondu_ConstruirTablaIdioma(ruta_.c_str(), s, &t), 1);
    EXPECT_GE(t->size(), kMinEntradas);
    EXPECT_EQ(std::string((*t)[428]), Texto(seccion.c_str(), 428));
  }
}

// The error box tells communication errors by these texts inside a message.
TEST_F(FicheroIdiomas, CommunicationErrorTextsTellApart) {
  for (const char* seccion : {"Español", "English", "Deutsch", "Português", "Italiano"}) {
    SCOPED_TRACE(seccion);
    std::set<std::string> distintos;
    // Entries 22–25 must be four different texts. None may occur inside another of them or inside
    // entry 21, so a search for one in a message finds only that one.
    for (int n = 22; n <= 25; ++n) {
      const std::string t = Texto(seccion, n);
      distintos.insert(t);
      // An exception reply carries entry 21 alone: it must not read as one of them.
      EXPECT_EQ(Texto(seccion, 21).find(t), std::string::npos) << n;
      for (int m = 22; m <= 25; ++m) {
        if (m == n) continue;
        EXPECT_EQ(Texto(seccion, m).find(t), std::string::npos) << n << " in " << m;
      }
    }
    EXPECT_EQ(distintos.size(), 4u);
  }
}

}  // namespace
