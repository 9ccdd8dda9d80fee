// Runs a step from inside the program's event loop, as an operator acting on
// the running program would: a hidden panel of its own whose timer calls the
// step once. Used by the tests, the start-up benchmark and the screenshots.
#pragma once

#include <functional>
#include <utility>

#include "platform/ui.h"

namespace sonda {

class Sonda {
 public:
  // The step runs at the first tick after the loop starts. It should end the
  // loop; if the loop is still running at the next tick, the probe ends it.
  explicit Sonda(std::function<void()> paso, double intervalo = 0.05)
      : paso_(std::move(paso)) {
    panel_ = NewPanel(0, "probe", 0, 0, 10, 10);
    timer_ = NewCtrl(panel_, CTRL_TIMER, "", 0, 0);
    SetCtrlAttribute(panel_, timer_, ATTR_INTERVAL, intervalo);
    SetCtrlAttribute(panel_, timer_, ATTR_CALLBACK_DATA, static_cast<void*>(this));
    SetCtrlAttribute(panel_, timer_, ATTR_CALLBACK_FUNCTION_POINTER, &Sonda::Tick);
    SetCtrlAttribute(panel_, timer_, ATTR_ENABLED, 1);
  }
  ~Sonda() { DiscardPanel(panel_); }
  Sonda(const Sonda&) = delete;
  Sonda& operator=(const Sonda&) = delete;

  bool Corrio() const { return corrio_; }
  // True when the step left the loop running and the probe had to end it.
  bool Guardia() const { return guardia_; }
  bool Valida() const { return panel_ > 0 && timer_ > 0; }

 private:
  static int Tick(int panel, int control, int event, void* data, int, int) {
    if (event != EVENT_TIMER_TICK) return 0;
    auto* s = static_cast<Sonda*>(data);
    SetCtrlAttribute(panel, control, ATTR_ENABLED, 0);
    if (!s->corrio_) {
      s->corrio_ = true;
      s->paso_();
      SetCtrlAttribute(panel, control, ATTR_ENABLED, 1);
    } else if (!s->guardia_) {
      s->guardia_ = true;
      QuitUserInterface(0);
    }
    return 0;
  }

  std::function<void()> paso_;
  int panel_ = 0;
  int timer_ = 0;
  bool corrio_ = false;
  bool guardia_ = false;
};

}  // namespace sonda
