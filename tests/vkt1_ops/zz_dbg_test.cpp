/*
 * Reads the energy and time values twice, Delay(60) apart, then prints entries 0 and 9 of both
 * reads.
 */
#include "link/vkt1.h"
#include "tests/vkt1_ops/vkt1_fixture.h"
using namespace vkt1_test;
TEST_F(Vkt1Sim, Dbg) {
  EnergiasTiempos a{}, b{};
  Ondu_VKT1_LeerEnergias_Tiempos(kPort, kId, a, kPhone, tcpPort, kIp);
  Delay(60);
  Ondu_VKT1_LeerEnergias_Tiempos(kPort, kId, b, kPhone, tcpPort, kIp);
  printf("e0 %f -> %f   t9 %f -> %f\n", a[0], b[0], a[9], b[9]);
}
