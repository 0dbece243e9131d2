#include "platform/timeline/PlayableDirector.h"

#include <algorithm>
#include <cmath>

#include "platform/base/CallOut.h"
#include "platform/scene/Engine.h"
#include "platform/scene/SceneObject.h"

namespace shell {
namespace {

uint64_t Key(const Object* o) {
  ObjectHandle h = o->Handle();
  return static_cast<uint64_t>(h.index) << 32 | h.generation;
}

}  // namespace

struct PlayableDirector::Graph {
  // Clip times are copied: the teardown may run after the asset is gone.
  struct Clip {
    const TimelineClip* clip = nullptr;  // only while the asset is alive
    double start = 0, duration = 0;
    double end() const { return start + duration; }
    std::unique_ptr<ClipBehaviour> behaviour;
    double blendIn = 0, blendOut = 0;
    bool active = false;
    float Weight(double t) const {
      double w = 1;
      double local = t - start, left = end() - t;
      if (blendIn > 0 && local < blendIn) w *= local / blendIn;
      if (blendOut > 0 && left < blendOut) w *= left / blendOut;
      return static_cast<float>(std::clamp(w, 0.0, 1.0));
    }
  };
  struct Track {
    TrackAsset* track = nullptr;  // only while the asset is alive
    uint64_t key = 0;
    std::unique_ptr<TrackMixer> mixer;
    std::vector<Clip> clips;
  };
  std::vector<Track> tracks;
  std::vector<MixInput> inputs;
  bool done = false;
  bool torn = false;
};

PlayableGraph::PlayableGraph(PlayableDirector* director, uint64_t generation)
    : director_(director), generation_(generation) {}

bool PlayableGraph::IsValid() const {
  PlayableDirector* d = director_.Get();
  return d && d->graph_ && d->generation_ == generation_;
}
bool PlayableGraph::IsPlaying() const { return IsValid() && director_->state_ == PlayState::Playing; }
bool PlayableGraph::IsDone() const { return IsValid() && director_->graph_->done; }
void PlayableGraph::Evaluate(double deltaTime) const {
  if (IsValid()) director_->Advance(deltaTime, false);
}
PlayableDirector* PlayableGraph::GetResolver() const { return IsValid() ? director_.Get() : nullptr; }

PlayableDirector::PlayableDirector() = default;
PlayableDirector::~PlayableDirector() = default;

void PlayableDirector::SetPlayableAsset(TimelineAsset* asset) {
  if (asset_.Get() == asset) return;
  if (graph_) Stop();
  asset_ = asset;
}

std::vector<PlayableOutput> PlayableDirector::outputs() const {
  std::vector<PlayableOutput> out;
  if (TimelineAsset* a = asset_.Get())
    for (auto& t : a->tracks()) out.push_back({t->name(), t.get()});
  return out;
}

void PlayableDirector::SetBindingPath(const std::string& streamName, std::string path) {
  bindingPaths_.emplace_back(streamName, std::move(path));
}
void PlayableDirector::SetReferencePath(const std::string& id, std::string path) {
  referencePaths_.emplace_back(id, std::move(path));
}

void PlayableDirector::ResolvePaths() {
  if (bindingPaths_.empty() && referencePaths_.empty()) return;
  SceneObject* top = sceneObject();
  while (top && top->parent()) top = top->parent();
  auto find = [top](const std::string& path) -> SceneObject* {
    if (!top) return nullptr;
    return path == "." ? top : top->Find(path);
  };
  for (auto& [stream, path] : bindingPaths_)
    if (SceneObject* o = find(path))
      for (const PlayableOutput& out : outputs())
        if (out.streamName == stream) SetGenericBinding(out.sourceObject, o);
  for (auto& [id, path] : referencePaths_)
    if (SceneObject* o = find(path)) SetReferenceValue(id, o);
  // Kept until the asset has outputs to bind: a director may get its asset later.
  if (asset_) {
    bindingPaths_.clear();
    referencePaths_.clear();
  }
}

void PlayableDirector::BuildGraph() {
  TimelineAsset* asset = asset_.Get();
  if (!asset) return;
  ResolvePaths();
  auto g = std::make_unique<Graph>();
  for (auto& t : asset->tracks()) {
    Graph::Track track;
    track.track = t.get();
    track.key = Key(t.get());
    track.mixer = TimelineAsset::MakeMixer(t->type());
    const auto& clips = t->clips();
    for (const TimelineClip& clip : clips) {
      Graph::Clip c;
      c.clip = &clip;
      c.start = clip.start;
      c.duration = clip.duration;
      track.clips.push_back(std::move(c));
    }
    // Blend lengths not authored are the overlaps with the neighbours in start order: the
    // latest end among the clips starting earlier, and the start of the next clip.
    std::vector<size_t> order(clips.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return clips[a].start < clips[b].start; });
    double latestEnd = -1;
    for (size_t k = 0; k < order.size(); ++k) {
      const TimelineClip& clip = clips[order[k]];
      Graph::Clip& c = track.clips[order[k]];
      double in = latestEnd > clip.start && k > 0 && clips[order[k - 1]].start < clip.start ? latestEnd - clip.start : 0;
      double out = 0;
      if (k + 1 < order.size()) {
        double next = clips[order[k + 1]].start;
        if (next > clip.start && next < clip.end()) out = clip.end() - next;
      }
      c.blendIn = clip.blendIn >= 0 ? clip.blendIn : std::min(in, clip.duration);
      c.blendOut = clip.blendOut >= 0 ? clip.blendOut : out;
      latestEnd = std::max(latestEnd, clip.end());
    }
    g->tracks.push_back(std::move(track));
  }
  ++generation_;
  graph_ = std::move(g);
  Graph* built = graph_.get();
  // Behaviours are made once the graph is in place, so a behaviour may ask for it.
  for (auto& t : built->tracks)
    for (auto& c : t.clips) c.behaviour = c.clip->asset->CreateBehaviour(*this);
  for (auto& t : built->tracks)
    for (auto& c : t.clips)
      if (c.behaviour && graph_.get() == built) c.behaviour->OnGraphStart(*this);
}

void PlayableDirector::RebuildGraph() {
  if (!graph_) BuildGraph();
}

void PlayableDirector::TearDown(PlayableDirector& d, Graph& g) {
  for (auto& t : g.tracks)
    for (auto& c : t.clips)
      if (c.active && c.behaviour) {
        c.active = false;
        c.behaviour->OnExited({&d, std::clamp(d.time_ - c.start, 0.0, c.duration), c.duration, 0, 0});
      }
  for (auto& t : g.tracks)
    if (t.mixer) t.mixer->OnGraphStop(d);
  for (auto& t : g.tracks)
    for (auto& c : t.clips)
      if (c.behaviour) c.behaviour->OnDestroy();
  for (auto& t : g.tracks)
    if (t.mixer) {
      auto it = d.bindings_.find(t.key);
      t.mixer->OnDestroy(it == d.bindings_.end() ? nullptr : it->second.Get());
    }
}

void PlayableDirector::Play() {
  if (!asset_) return;
  if (!graph_) BuildGraph();
  if (!graph_ || state_ == PlayState::Playing) return;
  state_ = PlayState::Playing;
  (void)RaiseOut(Ref<PlayableDirector>(this), "PlayableDirector played", played, this);
}

void PlayableDirector::Play(TimelineAsset* asset) {
  SetPlayableAsset(asset);
  Play();
}

void PlayableDirector::Pause() {
  if (!graph_ || state_ != PlayState::Playing) return;
  state_ = PlayState::Paused;
  for (auto& t : graph_->tracks)
    if (t.mixer) t.mixer->OnPause(*this);
  (void)RaiseOut(Ref<PlayableDirector>(this), "PlayableDirector paused", paused, this);
}

void PlayableDirector::Resume() {
  if (graph_ && state_ == PlayState::Paused) state_ = PlayState::Playing;
}

void PlayableDirector::Stop() {
  if (!graph_) {
    state_ = PlayState::Stopped;
    return;
  }
  std::unique_ptr<Graph> g = std::move(graph_);
  ++generation_;
  state_ = PlayState::Stopped;
  if (evaluating_) {
    // The evaluation in progress stops at its next step and tears the graph down after.
    g->torn = true;
    dying_.push_back(std::move(g));
  } else {
    TearDown(*this, *g);
  }
  time_ = 0;
  (void)RaiseOut(Ref<PlayableDirector>(this), "PlayableDirector stopped", stopped, this);
}

void PlayableDirector::Evaluate() {
  if (!graph_) BuildGraph();
  if (graph_) Advance(0, false);
}

void PlayableDirector::SetTime(double t) { time_ = std::isfinite(t) ? t : 0; }

double PlayableDirector::duration() const {
  TimelineAsset* a = asset_.Get();
  return a ? a->duration() : 0;
}

PlayableGraph PlayableDirector::playableGraph() const {
  return PlayableGraph(const_cast<PlayableDirector*>(this), graph_ ? generation_ : 0);
}

void PlayableDirector::SetGenericBinding(Object* key, Object* value) {
  if (!key) return;
  bindings_[Key(key)] = Ref<Object>(value);
}
Object* PlayableDirector::GetGenericBinding(Object* key) const {
  if (!key) return nullptr;
  auto it = bindings_.find(Key(key));
  return it == bindings_.end() ? nullptr : it->second.Get();
}
void PlayableDirector::ClearGenericBinding(Object* key) {
  if (key) bindings_.erase(Key(key));
}
void PlayableDirector::SetReferenceValue(const std::string& id, Object* value) { references_[id] = Ref<Object>(value); }
Object* PlayableDirector::GetReferenceValue(const std::string& id) const {
  auto it = references_.find(id);
  return it == references_.end() ? nullptr : it->second.Get();
}
void PlayableDirector::ClearReferenceValue(const std::string& id) { references_.erase(id); }

void PlayableDirector::Start() {
  if (playOnAwake_ && asset_ && state_ == PlayState::Stopped) Play();
}

void PlayableDirector::Update() {
  if (!graph_) return;
  if (!asset_) {  // the asset was unloaded under the graph
    Stop();
    return;
  }
  if (state_ != PlayState::Playing || updateMode_ == DirectorUpdateMode::Manual) return;
  Engine* e = Engine::Current();
  double dt = e ? (updateMode_ == DirectorUpdateMode::UnscaledGameTime ? e->unscaledDeltaTime() : e->deltaTime()) : 0;
  Advance(dt * speed_, true);
}

void PlayableDirector::Advance(double delta, bool frameLoop) {
  if (!graph_ || !asset_) return;
  double dur = duration();
  double t = time_ + delta;
  if (wrap_ == DirectorWrapMode::Loop) {
    t = dur > 0 ? std::fmod(std::max(t, 0.0), dur) : 0;
  } else {
    t = std::clamp(t, 0.0, dur);
  }
  time_ = t;
  const Ref<PlayableDirector> self(this);
  EvaluateGraph(delta);
  if (!self) return;  // destroyed by a script its clips notified
  if (frameLoop && wrap_ == DirectorWrapMode::None && graph_ && state_ == PlayState::Playing && time_ >= dur) Stop();
}

void PlayableDirector::EvaluateGraph(double delta) {
  Graph* g = graph_.get();
  if (!g) return;
  const double t = time_;
  bool outer = !evaluating_;
  evaluating_ = true;
  // A clip may notify scripts, which may destroy this director (and its graph with it):
  // after every clip and mixer call nothing is touched once it is gone.
  const Ref<PlayableDirector> self(this);
  for (auto& track : g->tracks) {
    if (g->torn) break;
    g->inputs.clear();
    for (auto& c : track.clips) {
      if (g->torn) break;
      const TimelineClip& clip = *c.clip;
      bool now = t >= clip.start && t < clip.end();
      float w = now ? c.Weight(t) : 0.0f;
      ClipFrame f{this, std::clamp(t - clip.start, 0.0, clip.duration), clip.duration, w, delta};
      if (c.active && !now) {
        c.active = false;
        if (c.behaviour) c.behaviour->OnExited(f);
      } else if (now && !c.active) {
        c.active = true;
        if (c.behaviour) {
          c.behaviour->OnEntered(f);
          if (!self) return;
          if (!g->torn) c.behaviour->PrepareFrame(f);
        }
      } else if (now && c.behaviour) {
        c.behaviour->PrepareFrame(f);
      }
      if (!self) return;
      g->inputs.push_back({c.behaviour.get(), clip.asset.get(), w, f.localTime, clip.duration});
    }
    if (track.mixer && !g->torn) track.mixer->ProcessFrame(*this, GetGenericBinding(track.track), g->inputs);
    if (!self) return;
  }
  if (!g->torn) g->done = wrap_ != DirectorWrapMode::Loop && t >= duration();
  if (outer) {
    evaluating_ = false;
    auto dying = std::move(dying_);
    for (auto& d : dying) TearDown(*this, *d);
  }
}

void PlayableDirector::OnDestroy() {
  if (graph_) Stop();
}

}  // namespace shell
