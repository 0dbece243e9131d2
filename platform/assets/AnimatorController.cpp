#include "platform/assets/AnimatorController.h"

#include "platform/assets/AssetData.h"

namespace shell {

std::vector<uint8_t> AnimatorController::Encode() const {
  AssetDataWriter w;
  w.U32(static_cast<uint32_t>(parameters.size()));
  for (const auto& p : parameters) {
    w.String(p.name);
    w.U8(static_cast<uint8_t>(p.type));
    w.F32(p.defaultValue);
  }
  w.U32(static_cast<uint32_t>(states.size()));
  for (const auto& s : states) {
    w.String(s.name);
    w.String(s.motion);
    w.F32(s.speed);
  }
  w.I32(defaultState);
  w.U32(static_cast<uint32_t>(transitions.size()));
  for (const auto& t : transitions) {
    w.I32(t.from);
    w.I32(t.to);
    w.String(t.parameter);
    w.U8(static_cast<uint8_t>(t.mode));
    w.F32(t.threshold);
  }
  return w.Take();
}

std::unique_ptr<AnimatorController> AnimatorController::Decode(const std::string& name,
                                                               std::span<const uint8_t> payload) {
  AssetDataReader r(payload);
  auto c = std::make_unique<AnimatorController>();
  c->SetName(name);
  uint32_t n = r.Count(9);
  for (uint32_t i = 0; i < n; ++i) {
    Parameter p;
    p.name = r.String();
    uint8_t type = r.U8();
    if (type > 3) throw AssetDataError("bad parameter type");
    p.type = static_cast<ParameterType>(type);
    p.defaultValue = r.F32();
    c->parameters.push_back(std::move(p));
  }
  uint32_t m = r.Count(12);
  for (uint32_t i = 0; i < m; ++i) {
    State s;
    s.name = r.String();
    s.motion = r.String();
    s.speed = r.F32();
    c->states.push_back(std::move(s));
  }
  auto stateIndex = [&](int32_t i, bool anyAllowed) {
    if ((anyAllowed && i == -1) || (i >= 0 && static_cast<uint32_t>(i) < m)) return i;
    throw AssetDataError("state index out of range");
  };
  c->defaultState = m == 0 ? r.I32() : stateIndex(r.I32(), true);
  if (m == 0 && c->defaultState != -1) throw AssetDataError("default state without states");
  uint32_t k = r.Count(17);
  for (uint32_t i = 0; i < k; ++i) {
    Transition t;
    t.from = stateIndex(r.I32(), true);
    t.to = stateIndex(r.I32(), false);
    t.parameter = r.String();
    uint8_t mode = r.U8();
    if (mode > 5) throw AssetDataError("bad condition mode");
    t.mode = static_cast<ConditionMode>(mode);
    t.threshold = r.F32();
    c->transitions.push_back(std::move(t));
  }
  r.ExpectEnd();
  return c;
}

}  // namespace shell
