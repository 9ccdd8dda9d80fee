// A multi-block read that fails at block k keeps the blocks before k and leaves the
// rest of the caller's record as it was; nothing is sent after the failed block.
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "link/vkt1.h"
#include "tests/vkt1_ops/vkt1_fixture.h"

namespace {

using namespace vkt1_test;

// Fill byte for "old contents": after a read, any byte still equal to it is taken as untouched, so
// each block must put at least one other value into its range.
constexpr unsigned char kViejo = 0xEE;

// Runs an operation on a record given as its bytes: the record starts from `bytes`
// and its bytes are handed back.
using Lectura = std::function<int(std::vector<unsigned char>& bytes, int tcpPort)>;

// Adapts a typed reader to Lectura. The vector is resized to the record size so that both memcpy
// calls stay in bounds. The bytes are copied into a fresh Record, the reader runs with the
// fixture's port, id, phone and IP, and the record is copied back whatever the result.
template <typename Record, typename Op>
Lectura Sobre(Op op) {
  return [op](std::vector<unsigned char>& bytes, int tcp) {
    Record r;
    // The byte copies in and out of the record are only valid for a trivially copyable type.
    static_assert(std::is_trivially_copyable_v<Record>);
    bytes.resize(sizeof r);
    std::memcpy(&r, bytes.data(), sizeof r);
    const int result = op(kPort, kId, r, kPhone, tcp, kIp);
    std::memcpy(bytes.data(), &r, sizeof r);
    return result;
  };
}

// One operation under test. The k-th pair in bloques is the byte range filled by the k-th request,
// in the order the requests go out.
struct FilaParcial {
  const char* nombre;
  Lectura lectura;
  std::size_t tamano;                                   // bytes of the record
  std::vector<std::pair<std::size_t, std::size_t>> bloques;  // bytes [first, end) per block
};

// Makes gtest print a row by its name rather than as raw bytes.
void PrintTo(const FilaParcial& f, std::ostream* os) { *os << f.nombre; }

// Block layout for LeerFFT, with six requests and one per row. Row r starts at r *
// sizeof(FilaFFT), and only its first 30 floats count as written. Row 2, for example, covers
// [2*sizeof(FilaFFT), 2*sizeof(FilaFFT) + 120). Any bytes after those 30 floats must keep kViejo.
std::vector<std::pair<std::size_t, std::size_t>> FilasFFT() {
  std::vector<std::pair<std::size_t, std::size_t>> b;
  for (std::size_t row = 0; row < 6; ++row) {
    const std::size_t first = row * sizeof(FilaFFT);
    b.push_back({first, first + 30 * sizeof(float)});
  }
  return b;
}

// Only the first tamano bytes are checked. The two ConfigReles rows give 38, and LeerEventos gives
// 52, with their block ranges reaching exactly that far.
std::vector<FilaParcial> Filas() {
  return {
      {"Leer_Virtual", Sobre<TotalesVirtual>(Ondu_VKT1_Leer_Virtual), sizeof(TotalesVirtual),
       {{0, 16}, {16, 32}}},
      {"LeerFFT", Sobre<EspectroFFT>(Ondu_VKT1_LeerFFT), sizeof(EspectroFFT), FilasFFT()},
      {"LeerConfigRelesVKT1", Sobre<ConfigReles>(Ondu_VKT1_LeerConfigRelesVKT1), 38,
       {{0, 18}, {18, 36}, {36, 38}}},
      {"LeerConfigModuloQX6_DO_X1", Sobre<ConfigReles>(Ondu_VKT1_LeerConfigModuloQX6_DO_X1), 38,
       {{0, 18}, {18, 36}, {36, 38}}},
      {"LeerConfigEntradas", Sobre<ConfigEntradas>(Ondu_VKT1_LeerConfigEntradas), 12,
       {{0, 2}, {2, 10}, {10, 12}}},
      {"LeerVersionesFirmware", Sobre<VersionesFirmware>(Ondu_VKT1_LeerVersionesFirmware), 18,
       {{0, 8}, {8, 18}}},
      {"LeerEventos", Sobre<BloqueEventos>(Ondu_VKT1_LeerEventos), 52,
       {{0, 48}, {48, 50}, {50, 52}}},
      {"LeerConfigModuloQX1", Sobre<ConfigModuloQX1>(Ondu_VKT1_LeerConfigModuloQX1), 10,
       {{0, 8}, {8, 10}}},
  };
}

class Parcial : public Vkt1Sim, public ::testing::WithParamInterface<FilaParcial> {
 protected:
  void SetUp() override {
    // The base SetUp starts the simulator and opens the link, so the patterns go into a running
    // simulator.
    Vkt1Sim::SetUp();
    // Fixed values everywhere these operations read, so that two reads agree.
    PatronEntrada(26, 73);
    PatronEntrada(288, 297);
    PatronEntrada(1720, 1812);
    PatronEntrada(2048, 2104);
    PatronRetencion(546, 725);
    PatronRetencion(2076, 2076);
    sim.SetInput(292, 0x0003);
    sim.SetInput(293, 0x000F);
    // Empties the log so that request counts start at the test's own first read.
    sim.ClearLog();
  }
};

TEST_P(Parcial, FailedBlockKeepsTheRestOfTheRecord) {
  const FilaParcial& fila = GetParam();
  std::vector<unsigned char> completo(fila.tamano, kViejo);
  // Reference read into a kViejo-filled record. Every later partial read is compared against these
  // bytes.
  ASSERT_EQ(fila.lectura(completo, tcpPort), 1);
  // A successful read sends exactly one request per listed block.
  ASSERT_EQ(sim.Log().size(), fila.bloques.size());
  for (const auto& [first, end] : fila.bloques) {
    bool cambia = false;
    for (std::size_t i = first; i < end; ++i) cambia |= completo[i] != kViejo;
    // Without a change in every block, a block written before the failure could not be told apart
    // from one left untouched.
    ASSERT_TRUE(cambia) << "the image must show in every block";
  }

  // k is the 0-based failing block. Blocks 0..k-1 pass and block k fails.
  for (std::size_t k = 0; k < fila.bloques.size(); ++k) {
    SCOPED_TRACE("failing block " + std::to_string(k + 1));
    sim.ClearLog();
    // Drops any faults still queued from the previous k, so only this iteration's faults apply.
    sim.ClearFaults();
    sim::Fault fault;
    // Alternate an exception reply and a silent analyzer.
    fault.kind = (k % 2 == 0) ? sim::Fault::Exception : sim::Fault::Silence;
    fault.code = 2;
    // FallaPeticion counts from 1 and queues k passing faults ahead of this one.
    FallaPeticion(static_cast<int>(k) + 1, fault);

    std::vector<unsigned char> r(fila.tamano, kViejo);
    EXPECT_EQ(fila.lectura(r, tcpPort), -1);
    // k requests that passed plus the one that failed. A further request would mean the read
    // carried on past the failure.
    EXPECT_EQ(sim.Log().size(), k + 1) << "no request after the failed block";
    std::vector<bool> escrito(fila.tamano, false);
    // Marks the ranges of blocks before k. For LeerConfigEntradas with k = 2, bytes 0..9 are
    // marked and bytes 10 and 11 must stay kViejo.
    for (std::size_t b = 0; b < k; ++b) {
      for (std::size_t i = fila.bloques[b].first; i < fila.bloques[b].second; ++i) escrito[i] = true;
    }
    for (std::size_t i = 0; i < fila.tamano; ++i) {
      if (escrito[i]) {
        ASSERT_EQ(r[i], completo[i]) << "byte " << i << " of a block read before the failure";
      } else {
        ASSERT_EQ(r[i], kViejo) << "byte " << i << " must keep its old contents";
      }
    }
  }
}

// Each instance is named after its operation.
INSTANTIATE_TEST_SUITE_P(Vkt1, Parcial, ::testing::ValuesIn(Filas()),
                         [](const ::testing::TestParamInfo<FilaParcial>& info) {
                           return std::string(info.param.nombre);
                         });

// A single-block read that fails leaves its whole record untouched.
TEST_F(Vkt1Sim, FailedSingleBlockReadsLeaveTheirRecord) {
  sim::Fault crc;
  crc.kind = sim::Fault::Exception;
  crc.code = 4;
  DatosInstantaneos live;
  live.fill(-3.0f);
  sim.QueueFault(crc);
  EXPECT_EQ(Ondu_VKT1_LeerDatosInstantaneos(kPort, kId, live, kPhone, tcpPort, kIp), -1);
  // Compares against a second record filled the same way, so every element must still be -3.0f.
  EXPECT_EQ(live, [] { DatosInstantaneos d; d.fill(-3.0f); return d; }());

  EnergiasTiempos e;
  e.fill(7.0);
  sim.QueueFault(crc);
  EXPECT_EQ(Ondu_VKT1_LeerEnergias_Tiempos(kPort, kId, e, kPhone, tcpPort, kIp), -1);
  for (double x : e) EXPECT_EQ(x, 7.0);

  ConfiguracionBasica cfg;
  cfg.fill(0x5A);
  sim.QueueFault(crc);
  EXPECT_EQ(Ondu_VKT1_LeerConfiguracionBasica(kPort, kId, cfg, kPhone, tcpPort, kIp), -1);
  for (unsigned char b : cfg) EXPECT_EQ(b, 0x5A);

  unsigned short n = 0;
  sim.QueueFault(crc);
  EXPECT_EQ(Ondu_VKT1_LeerNumRegistros(kPort, kId, n, kPhone, tcpPort, kIp), -1);
  // n starts at 0, so a failed read must leave it at 0.
  EXPECT_EQ(n, 0);
  // One request per reader, with no retries after the exception.
  EXPECT_EQ(sim.Log().size(), 4u);
}

// Every engine failure becomes -1 for the 1-or-minus-1 operations.
TEST_F(Vkt1Sim, EngineCodesAreReducedToMinusOne) {
  const std::array<unsigned char, 2> data{0x00, 0x05};
  sim::Fault silence;
  silence.kind = sim::Fault::Silence;   // -4 from the engine on TCP
  sim.QueueFault(silence);
  // Arguments after the data are the function (16), the register count (1) and the start address
  // (2073). wire_test shows the same order producing address 0x0819.
  EXPECT_EQ(Ondu_EscribirRegistrosModbus(kPort, kId, data, 16, 1, 2073, kPhone, tcpPort, kIp), -1);
  sim::Fault exception;
  exception.kind = sim::Fault::Exception;
  exception.code = 2;
  sim.QueueFault(exception);
  EXPECT_EQ(Ondu_EscribirRegistrosModbus(kPort, kId, data, 16, 1, 2073, kPhone, tcpPort, kIp), -1);
  sim::Fault cut;
  cut.kind = sim::Fault::Disconnect;   // -5
  sim.QueueFault(cut);
  EXPECT_EQ(Ondu_VKT1_BorrarMaxMin(kPort, kId, 1, kPhone, tcpPort, kIp), -1);
  // An empty IP text: the engine refuses before any traffic.
  EXPECT_EQ(Ondu_VKT1_BorrarMaxMin(kPort, kId, 1, kPhone, tcpPort, ""), -1);
  // Three requests reached the simulator. The call with an empty IP added none.
  EXPECT_EQ(sim.Log().size(), 3u);
}

}  // namespace
