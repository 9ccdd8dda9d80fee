// The About panel and the composition of panel texts.
#include "app/acerca_de.h"

#include "app_fixture.h"

namespace apptest {
namespace {

class AcercaDeTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    AbrirPrincipal();
  }
};

// The About panel is opened twice. Each opening must add exactly one live panel, and closing it
// must bring the count back and leave the main panel on top.
TEST_F(AcercaDeTest, OpensAsAModalPopupEachTimeAndGoesWhenClosed) {
  const int paneles = seam::LivePanelCount();
  int anterior = 0;
  for (int vez = 1; vez <= 2; ++vez) {
    SCOPED_TRACE(vez);
    ASSERT_EQ(seam::ChooseMenuItem(principal, MENU_INFORMACION_ACERCA_DE), 0);
    const int acerca = seam::TopPanel();
    ASSERT_NE(acerca, principal);
    // On the first pass the panel is compared with 0, the starting value of anterior.
    EXPECT_NE(acerca, anterior) << "each opening loads a fresh copy";
    anterior = acerca;
    EXPECT_EQ(seam::LivePanelCount(), paneles + 1);
    EXPECT_EQ(seam::PanelTitle(acerca), Marca(2, 18));
    EXPECT_EQ(seam::ControlText(acerca, ACERCA_DE_TITULO), "VKT1 LOAD PROFILE");
    EXPECT_EQ(seam::ControlText(acerca, ACERCA_DE_FABRICANTE), kTextoFabricante);
    EXPECT_EQ(seam::ControlText(acerca, ACERCA_DE_FABRICANTE_ANO), kTextoFabricanteAno);

    // Focus changes leave it open.
    VKT1_Terminar_Help(acerca, EVENT_GOT_FOCUS, nullptr, 0, 0);
    VKT1_Terminar_Help(acerca, EVENT_LOST_FOCUS, nullptr, 0, 0);
    EXPECT_TRUE(seam::IsPanelVisible(acerca));

    ASSERT_EQ(seam::PressCloseBox(acerca), 0);
    EXPECT_FALSE(seam::IsPanelVisible(acerca));
    EXPECT_EQ(seam::LivePanelCount(), paneles);
    EXPECT_EQ(seam::TopPanel(), principal);
  }
}

// The "%s (V)" format is composed into a bounded buffer. These cases expect at most 111 bytes, cut
// back to a whole UTF-8 character.
TEST(ComponerTest, CutsLongTextsOnACharacterBoundary) {
  struct Caso {
    std::string entrada;
    std::string esperado;
  };
  const std::string a110(110, 'a');
  const Caso casos[] = {
      {"Voltage", "Voltage (V)"},
      {std::string(108, 'a'), std::string(108, 'a') + " (V"},
      // "é" is two bytes: the 111th byte would split it.
      {a110 + "é", a110},
      {std::string(109, 'a') + "é", std::string(109, 'a') + "é"},
  };
  for (const Caso& c : casos) {
    const std::string r = VKT1_Componer("%s (V)", c.entrada.c_str());
    EXPECT_EQ(r, c.esperado) << c.entrada.size();
    EXPECT_LE(r.size(), kTamTextoCompuesto - 1);
  }
}

}  // namespace
}  // namespace apptest
