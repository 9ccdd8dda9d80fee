// Function-14 commands and the erase sequence of the screens.
#include <ostream>
#include <string>
#include <vector>

#include "app/idioma.h"
#include "link/borrado.h"
#include "link/vkt1.h"
#include "platform/ui.h"
#include "tests/vkt1_ops/vkt1_fixture.h"

namespace {

using namespace vkt1_test;

constexpr uint16_t kPassword = 0x9C40;  // 40000: high byte 0x80 or more

std::vector<sim::LoggedRequest> DeFuncion(const std::vector<sim::LoggedRequest>& log, int fn) {
  std::vector<sim::LoggedRequest> out;
  for (const auto& r : log) {
    if (r.function == fn) out.push_back(r);
  }
  return out;
}

// A language table with the texts that the sequence shows.
class Borrado : public Vkt1Sim {
 protected:
  void SetUp() override {
    Vkt1Sim::SetUp();
    tabla_.textos.assign(kMinEntradas, "x");
    tabla_.textos[21] = "Error";
    tabla_.textos[211] = "Password";
    tabla_.textos[214] = "Wrong password";
    anterior_ = etiqueta;
    etiqueta = &tabla_;
    sim.SetPassword(kPassword);
  }
  void TearDown() override {
    etiqueta = anterior_;
    seam::Reset();
    Vkt1Sim::TearDown();
  }
  ResultadoBorrado Borrar(ComandoBorrado comando) {
    return Ondu_VKT1_SecuenciaBorrado(kPort, kId, comando, "RESET MAX", "Continue?", kPhone,
                                      tcpPort, kIp);
  }
  std::vector<seam::PopupRecord> DeTipo(seam::PopupKind kind) {
    std::vector<seam::PopupRecord> out;
    for (const auto& p : seam::Popups()) {
      if (p.kind == kind) out.push_back(p);
    }
    return out;
  }

  TablaIdioma tabla_;
  TablaIdioma* anterior_ = nullptr;
};

// Commands reach the analyzer on the serial line too: their 10-byte reply is read
// whole and passes the CRC test there.
TEST_F(Vkt1Sim, CommandsAreAnsweredWithTenBytesOnTheSerialLine) {
  // The serial read time-out is 2.0 s of program time: keep it well above scheduling
  // delays of a loaded machine.
  platform::SetClockScale(0.1);
  ASSERT_FALSE(sim.StartSerial().empty());
  ASSERT_TRUE(sim.MapComPort(4));
  ASSERT_GE(Ondu_Abrir_Puerto(4, 9600, 8, 0, 1, 0, ""), 0);
  sim.SetPassword(kPassword);
  sim.ClearLog();
  using Orden = int (*)(int, unsigned char, int, const char*, int, const char*);
  const Orden ordenes[6] = {Ondu_VKT1_BorrarContadoresEnergia, Ondu_VKT1_BorrarMaxDemanda,
                            Ondu_VKT1_BorrarMaxMin,            Ondu_VKT1_BorrarContadoresPulsos,
                            Ondu_VKT1_BorrarCuentaHoras,       Ondu_VKT1_QX1BorrarRegistros};
  const int codigos[6] = {1, 2, 3, 5, 6, 7};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(ordenes[i](4, kId, kPassword, kPhone, 0, ""), 1) << "code " << codigos[i];
  }
  Ondu_Cerrar_Puerto(4);
  const auto log = sim.Log();
  ASSERT_EQ(log.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(log[i].transport, sim::Transport::RtuSerial);
    EXPECT_EQ(log[i].start, kGuardaComandoPorDefecto);
    EXPECT_EQ(log[i].count, kPassword);
    EXPECT_EQ(log[i].raw.size(), 10u);
    ASSERT_GE(log[i].raw.size(), 8u);
    EXPECT_EQ(log[i].raw[6], codigos[i]);
    EXPECT_EQ(log[i].raw[7], 0xFF);
  }
}

// The guard is a setting: a value stored in the registry replaces the default.
TEST_F(Vkt1Sim, CommandGuardComesFromTheSetting) {
  ASSERT_EQ(WT_RegWriteULong(WT_KEY_HKLM, kClaveModbus, kValorGuardaComando, 0x1234), WT_NoError);
  Ondu_OlvidarGuardaComando();
  Ondu_VKT1_BorrarMaxMin(kPort, kId, 0x0102, kPhone, tcpPort, kIp);
  const auto log = sim.Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(SinCrc(log[0]), Hex("01 0E 12 34 01 02 03 FF"));
  Ondu_OlvidarGuardaComando();
}

// Only the low 16 bits of a password are sent.
TEST_F(Vkt1Sim, CommandSendsTheLowSixteenBitsOfThePassword) {
  sim.SetPassword(0x2345);
  EXPECT_EQ(Ondu_VKT1_BorrarCuentaHoras(kPort, kId, 0x12345, kPhone, tcpPort, kIp), 1);
  const auto log = sim.Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].count, 0x2345);
}

struct FilaSecuencia {
  const char* nombre;
  bool lecturaFalla;
  bool introduce;        // OK on the password prompt (else cancel)
  int numero;            // what the operator types
  bool si;               // the answer to the question
  bool ordenFalla;       // the command gets an exception reply
  ResultadoBorrado esperado;
  int passwordPrompts, mensajes, preguntas, ordenes;
};

void PrintTo(const FilaSecuencia& f, std::ostream* os) { *os << f.nombre; }

class Secuencia : public Borrado, public ::testing::WithParamInterface<FilaSecuencia> {};

TEST_P(Secuencia, SendsTheCommandOnlyAfterPasswordAndYes) {
  const FilaSecuencia& f = GetParam();
  sim::Fault fault;
  fault.kind = sim::Fault::Exception;
  fault.code = 4;
  if (f.lecturaFalla) FallaPeticion(1, fault);
  if (f.ordenFalla) FallaPeticion(2, fault);
  // Popups without a scripted answer get their default (the message its OK).
  seam::QueuePassword(f.numero, f.introduce);
  if (f.mensajes == 0) seam::QueueConfirm(f.si);

  EXPECT_EQ(Borrar(Ondu_VKT1_BorrarMaxMin), f.esperado);

  const auto log = sim.Log();
  const auto lecturas = DeFuncion(log, 4);
  ASSERT_EQ(lecturas.size(), 1u) << "the password is read once, first";
  EXPECT_EQ(SinCrc(log[0]), Hex("01 04 08 02 00 01"));
  const auto ordenes = DeFuncion(log, 14);
  ASSERT_EQ(static_cast<int>(ordenes.size()), f.ordenes);
  for (const auto& o : ordenes) {
    EXPECT_EQ(o.count, kPassword);
    EXPECT_EQ(o.raw[6], 3);
  }

  const auto prompts = DeTipo(seam::PopupKind::Password);
  ASSERT_EQ(static_cast<int>(prompts.size()), f.passwordPrompts);
  for (const auto& p : prompts) EXPECT_EQ(p.text, "Password");
  const auto mensajes = DeTipo(seam::PopupKind::Message);
  ASSERT_EQ(static_cast<int>(mensajes.size()), f.mensajes);
  for (const auto& m : mensajes) EXPECT_EQ(m.text, "Wrong password");
  const auto preguntas = DeTipo(seam::PopupKind::Confirm);
  ASSERT_EQ(static_cast<int>(preguntas.size()), f.preguntas);
  for (const auto& q : preguntas) {
    EXPECT_EQ(q.title, "RESET MAX");
    EXPECT_EQ(q.text, "Continue?");
  }
  // The password is never shown.
  for (const auto& p : seam::Popups()) {
    EXPECT_EQ(p.title.find("40000"), std::string::npos);
    EXPECT_EQ(p.text.find("40000"), std::string::npos);
  }
  EXPECT_EQ(BorradoPreguntado(f.esperado), f.preguntas == 1);
}

using R = ResultadoBorrado;
INSTANTIATE_TEST_SUITE_P(
    Vkt1, Secuencia,
    ::testing::Values(
        FilaSecuencia{"ReadFails", true, true, 40000, true, false, R::LecturaFallida, 0, 0, 0, 0},
        FilaSecuencia{"Cancelled", false, false, 40000, true, false, R::Cancelado, 1, 0, 0, 0},
        FilaSecuencia{"WrongNumber", false, true, 40001, true, false, R::PasswordErroneo, 1, 1, 0,
                      0},
        // The password combined as a signed number would be -25536.
        FilaSecuencia{"SignedNumber", false, true, -25536, true, false, R::PasswordErroneo, 1, 1,
                      0, 0},
        FilaSecuencia{"AnswerNo", false, true, 40000, false, false, R::RespuestaNo, 1, 0, 1, 0},
        FilaSecuencia{"AnswerYes", false, true, 40000, true, false, R::Enviado, 1, 0, 1, 1},
        FilaSecuencia{"CommandFails", false, true, 40000, true, true, R::EnvioFallido, 1, 0, 1,
                      1}),
    [](const ::testing::TestParamInfo<FilaSecuencia>& info) {
      return std::string(info.param.nombre);
    });

// Each erase reads the password afresh: a change on the analyzer is picked up.
TEST_F(Borrado, EachEraseReadsThePasswordAgain) {
  seam::QueuePassword(40000);
  seam::QueueConfirm(true);
  EXPECT_EQ(Borrar(Ondu_VKT1_QX1BorrarRegistros), ResultadoBorrado::Enviado);
  sim.SetPassword(0x0007);
  seam::QueuePassword(7);
  seam::QueueConfirm(true);
  EXPECT_EQ(Borrar(Ondu_VKT1_BorrarContadoresPulsos), ResultadoBorrado::Enviado);
  const auto ordenes = DeFuncion(sim.Log(), 14);
  ASSERT_EQ(ordenes.size(), 2u);
  EXPECT_EQ(ordenes[0].count, kPassword);
  EXPECT_EQ(ordenes[0].raw[6], 7);
  EXPECT_EQ(ordenes[1].count, 7);
  EXPECT_EQ(ordenes[1].raw[6], 5);
  EXPECT_EQ(DeFuncion(sim.Log(), 4).size(), 2u);
}

}  // namespace
