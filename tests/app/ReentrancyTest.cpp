// Scripts that end their caller from inside a callback: for every kind of call the shell makes
// into Lua, a script destroys, disposes or clears the calling object, its owner or its
// manager from inside it, and scripts quit while background work runs. Each row is a game
// script run by the real shell in a process of its own, against loopback HTTP and game
// servers; a row passes when the script reached its end and the process ended cleanly with
// status 0 (a sanitizer build reports any memory error it made on the way or at exit).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/HttpServerFixture.h"
#include "tests/support/PackTool.h"
#include "tests/support/TempDir.h"
#include "tools/lumora-devserver/GameServer.h"

extern char** environ;

namespace shell {
namespace {

struct Row {
  const char* name;
  const char* code;
  bool content = false;                // runs on the packed sample (templates, timelines, sounds)
  std::vector<std::string> options{};  // more options of the shell
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// Shared by every row: the servers' addresses, a frame driver and the end of the row.
constexpr const char* kPrelude = R"(
HTTP, GAME, SRC = arg[1], tonumber(arg[2]), arg[3]
local steps = {}
-- fn() runs every frame until it returns true.
function Each(fn) steps[#steps + 1] = fn end
-- fn() runs once, `frames` frames from now.
function After(frames, fn)
  local n = 0
  Each(function() n = n + 1 if n >= frames then fn() return true end end)
end
-- The row reached its end: a few more frames (what runs after the callback), then quit.
function Done()
  print('row done')
  After(3, function() Application.Quit(0) end)
end
local started = Time.realtimeSinceStartup
function OnUpdate()
  for i = #steps, 1, -1 do
    if steps[i]() then table.remove(steps, i) end
  end
  if Time.realtimeSinceStartup - started > 20 then error('the row did not finish within 20 seconds') end
end
-- A module for script components: Hooks[name] runs in the callback of that name.
Hooks = {}
package.preload['Row/Behaviour'] = function()
  local B = {}
  B.__index = B
  function B.New(component) return setmetatable({ component = component }, B) end
  for _, name in ipairs({'Awake', 'Start', 'Update', 'LateUpdate', 'FixedUpdate', 'OnDestroy'}) do
    B[name] = function(self, ...) if Hooks[name] then Hooks[name](self, ...) end end
  end
  return B
end
-- A background download of `bytes` bytes (slowly with `slow`), started at once (manual first).
function Download(name, bytes, slow, callback, process)
  ResMgr.TaskEnqueue({ saveName = name, bundleName = name, resUrl = HTTP .. (slow and '/slow/' or '/file/') .. bytes,
                       md5 = '', totalSize = -1, errorCount = 1, callback = callback, process = process })
  ResMgr.TaskUpdateOrder(name, 1, true)
end
)";

const Row kRows[] = {
    // Script components.
    {"BehaviourUpdateDisposesEveryTable",
     R"(Hooks.Update = function() Hooks.Update = nil LuaBehaviour.DisposeLuaTable() Done() end
        LuaBehaviour.AddLuaComponent(SceneObject('a'), 'Row/Behaviour')
        LuaBehaviour.AddLuaComponent(SceneObject('b'), 'Row/Behaviour'))"},
    {"BehaviourLateUpdateDestroysItsObject",
     R"(Hooks.LateUpdate = function(self) Hooks.LateUpdate = nil SceneObject.DestroyImmediate(self.component.sceneObject) Done() end
        LuaBehaviour.AddLuaComponent(SceneObject('a'), 'Row/Behaviour'))"},
    {"BehaviourFixedUpdateDisposesEveryTable",
     R"(Hooks.FixedUpdate = function() Hooks.FixedUpdate = nil LuaBehaviour.DisposeLuaTable() Done() end
        LuaBehaviour.AddLuaComponent(SceneObject('a'), 'Row/Behaviour'))"},
    {"BehaviourStartDisposesEveryTable",
     R"(Hooks.Start = function() Hooks.Start = nil LuaBehaviour.DisposeLuaTable() Done() end
        LuaBehaviour.AddLuaComponent(SceneObject('a'), 'Row/Behaviour'))"},
    {"BehaviourAwakeDestroysItsObject",
     R"(Hooks.Awake = function(self) Hooks.Awake = nil SceneObject.DestroyImmediate(self.component.sceneObject) end
        local b = LuaBehaviour.AddLuaComponent(SceneObject('a'), 'Row/Behaviour')
        assert(SceneObject.IsDestroyed(b), 'the component its Awake destroyed reads as destroyed')
        Done())"},
    {"BehaviourOnDestroyDisposesEveryTable",
     R"(Hooks.OnDestroy = function() Hooks.OnDestroy = nil LuaBehaviour.DisposeLuaTable() end
        local a = SceneObject('a')
        LuaBehaviour.AddLuaComponent(a, 'Row/Behaviour')
        LuaBehaviour.AddLuaComponent(SceneObject('b'), 'Row/Behaviour')
        SceneObject.DestroyImmediate(a)
        Done())"},

    // Pooled objects.
    {"RecycleOfAnObjectDestroyedElsewhere",
     R"(KResourceModule.Instance()
        local om = ObjectManager.Instance
        om:Init()
        local id = om:CreateOrGetObj('Prefabs/Hero.prefab')
        SceneObject.DestroyImmediate(om:GetObjById(id))
        om:RecycleObj(id, 0, false)
        om:RecycleObj(id, 0, false)
        assert(om:GetObjById(id) == nil)
        om:DestroyAll()
        Done())",
     true},

    // The event bus.
    {"EventHandlerClearsTheBus",
     R"(XLuaEvent.AddEvent('E', function() XLuaEvent.Clear() end)
        XLuaEvent.AddNotOnceEvent('E', function() error('cleared before it ran') end)
        XLuaEvent.CallEvent('E', 1)
        XLuaEvent.AddNotOnceEvent('F', function() XLuaEvent.DelEvent('F') XLuaEvent.AddNotOnceEvent('F', print) end)
        XLuaEvent.CallEvent('F', 'once')
        Done())"},

    // Background downloads.
    {"DownloadCallbackClearsTheManager",
     R"(ResMgr.InitDownTask() ResMgr.SetTaskCore(2, 16)
        Download('a.bin', 40000, false, function(ok) ResMgr.ClearDownloadMgr() Done() end))"},
    {"DownloadCallbackMakesANewManager",
     R"(ResMgr.InitDownTask() ResMgr.SetTaskCore(2, 16)
        Download('a.bin', 40000, false, function(ok) ResMgr.InitDownTask() Done() end))"},
    {"DownloadProgressClearsTheManager",
     R"(ResMgr.InitDownTask() ResMgr.SetTaskCore(2, 16)
        Download('a.bin', 400000, false, nil, function(name, p) if p >= 1 then ResMgr.ClearDownloadMgr() Done() end end))"},
    {"DownloadProgressMakesANewManager",
     R"(ResMgr.InitDownTask() ResMgr.SetTaskCore(2, 16)
        local once = true
        Download('a.bin', 400000, false, nil, function(name, p) if once then once = false ResMgr.InitDownTask() Done() end end))"},
    {"ReplacedManagerFinishesItsDownload",
     R"(ResMgr.InitDownTask() ResMgr.SetTaskCore(2, 16)
        Download('a.bin', 100000, true, function(ok) assert(ok, 'downloaded') Done() end)
        ResMgr.InitDownTask()
        collectgarbage() collectgarbage())"},

    // HTTP helpers and the game connection.
    {"HttpCallbackDestroysTheNetworkManager",
     R"(local nm = SceneObject('net'):AddComponent(NetworkManager)
        nm:PostJson(HTTP .. '/echo', '{}', function() SceneObject.DestroyImmediate(nm.sceneObject) Done() end, 5)
        nm:Get(HTTP .. '/file/10', function() error('its host is gone') end, 5))"},
    {"HttpCallbackDisposesTheNetworkManager",
     R"(local nm = SceneObject('net'):AddComponent(NetworkManager)
        nm:Get(HTTP .. '/file/10', function() NetworkManager.Dispose() Done() end, 5)
        nm:Post(HTTP .. '/echo', 'a=1', function() error('stopped by the dispose') end))"},
    {"SocketMessageDestroysTheNetworkManager",
     R"(package.preload['Net/Network'] = function()
          return { OnSocket = function() SceneObject.DestroyImmediate(NetworkManager.Instance.sceneObject) Done() end }
        end
        local nm = SceneObject('net'):AddComponent(NetworkManager)
        nm:ConnectServer('127.0.0.1', GAME))"},
    {"ConnectionEventDisposesTheBinding",
     R"(package.preload['Net/Network'] = function()
          return { OnConnect = function() NetworkManager.DisposeLuaTable() end, OnSocket = function() error('released') end }
        end
        local nm = SceneObject('net'):AddComponent(NetworkManager)
        nm:add_ConnectEvent(function() nm:Close() SceneObject.DestroyImmediate(nm.sceneObject) Done() end)
        nm:ConnectServer('127.0.0.1', GAME))"},

    // UI events.
    {"UiClickDisposesTheClickedTree",
     R"(UiPackage.AddPackageFromDir(SRC .. '/sample/builtin/ui/HotUpdate')
        local alert = UiPackage.CreateObject('HotUpdate', 'Alert')
        UiRoot.Instance():AddChild(alert)
        local close = alert:GetChild('btnClose')
        close:GetChild('cross'):add_onClick(function() alert:Dispose() end)
        close:add_onClick(function() error('disposed with its window') end)
        close:GetChild('cross'):Click()
        assert(SceneObject.IsDestroyed(alert))
        Done())"},
    {"UiButtonClickDisposesItsWindow",
     R"(UiPackage.AddPackageFromDir(SRC .. '/sample/builtin/ui/HotUpdate')
        local alert = UiPackage.CreateObject('HotUpdate', 'Alert')
        UiRoot.Instance():AddChild(alert)
        local close = alert:GetChild('btnClose')
        close:add_onClick(function() alert:Dispose() end)
        close:add_onClick(function() error('disposed with its window') end)
        close:Click()
        Done())"},
    {"UiControllerChangeDisposesItsOwner",
     R"(UiPackage.AddPackageFromDir(SRC .. '/sample/builtin/ui/HotUpdate')
        local alert = UiPackage.CreateObject('HotUpdate', 'Alert')
        UiRoot.Instance():AddChild(alert)
        local c = alert:GetController('c1')
        c:add_onChanged(function() alert:Dispose() end)
        c:add_onChanged(function() error('disposed with its owner') end)
        c.selectedIndex = c.selectedIndex == 0 and 1 or 0
        Done())"},
    {"UiTransitionEndDisposesItsOwner",
     R"(UiPackage.AddPackageFromDir(SRC .. '/sample/builtin/ui/HotUpdate')
        local hu = UiPackage.CreateObject('HotUpdate', 'HotUpdate')
        UiRoot.Instance():AddChild(hu)
        hu:GetTransition('fadeTips'):Play(function() hu:Dispose() Done() end))"},
    {"UiTextInputChangeDisposesTheInput",
     R"(UiPackage.AddPackageFromDir(SRC .. '/tests/lua/ui/fixtures/Main')
        local root = UiRoot.Instance()
        local bag = UiPackage.CreateObject('Main', 'Bag')
        root:AddChild(bag)
        local input = bag:GetChild('_input')
        root.focus = input
        input:add_onChanged(function() bag:Dispose() end)
        root:KeyPress('a')
        root:KeyPress('b')
        Done())"},
    {"UiSubmitAndKeyHandlersDisposeTheInput",
     R"(UiPackage.AddPackageFromDir(SRC .. '/tests/lua/ui/fixtures/Main')
        local root = UiRoot.Instance()
        local bag = UiPackage.CreateObject('Main', 'Bag')
        root:AddChild(bag)
        local input = bag:GetChild('_input')
        root.focus = input
        input:add_onSubmit(function() bag:Dispose() end)
        root:KeyPress('Enter')
        local other = UiPackage.CreateObject('Main', 'Bag')
        root:AddChild(other)
        root:add_onKey(function() other:Dispose() end)
        root:KeyPress('Escape')
        root:KeyPress('Escape')
        Done())"},
    {"UiWindowStepsDisposeTheWindow",
     R"(UiPackage.AddPackageFromDir(SRC .. '/tests/lua/ui/fixtures/Main')
        local steps = {}
        package.preload['UI/Main/Bag'] = function()
          local W = {}
          W.__index = W
          local last
          function W.New(window) last = window return setmetatable({ window = window }, W) end
          function W.OnInit(self) end
          function W.OnOpen() last:Dispose() end
          return W
        end
        local win = FUIController('Main', 'Bag', true)
        win:Show()
        assert(SceneObject.IsDestroyed(win))
        package.loaded['UI/Main/Bag'].OnOpen = nil
        local closing = FUIController('Main', 'Bag', true)
        closing:add_onClosed(function() closing:Dispose() end)
        closing:add_onClosed(function() error('its window is gone') end)
        closing:Show()
        closing:HideImmediately()
        Done())"},

    // Gestures.
    {"GestureHandlerDestroysTheListener",
     R"(local l = EasyTouchListener.Instance
        l:add_OnTouchStartEvent(function() SceneObject.DestroyImmediate(l.sceneObject) end)
        l:add_OnTouchStartEvent(function() error('its listener is gone') end)
        l:add_OnTouchDownEvent(function() error('its listener is gone') end)
        TouchInput.Down(0, 100, 100)
        After(3, function() TouchInput.Up(0, 100, 100) Done() end))"},
    {"GestureHandlerDestroysTheListenerLater",
     R"(local l = EasyTouchListener.Instance
        l:add_OnSimpleTapEvent(function() EasyTouchListener.Destroy() end)
        TouchInput.Down(0, 100, 100)
        After(2, function() TouchInput.Up(0, 100, 100) end)
        After(6, function() assert(SceneObject.IsDestroyed(l)) Done() end))"},

    {"TextureProviderDisposesTheLoader",
     R"(UiPackage.AddPackageFromDir(SRC .. '/tests/lua/ui/fixtures/Main')
        CustomGLoader.Register()
        local slot = UiPackage.CreateObject('Main', 'Slot')
        UiRoot.Instance():AddChild(slot)
        package.loaded['HotUpdate/DynamicRes/DynamicRes'] = {
          LuaGetTexture2D = function() CustomGLoader.DisposeLuaTable() slot:Dispose() end }
        slot:GetChild('icon').url = 'dyn/x'
        CustomGLoader.OnGetTexutre2D('dyn/x', nil)
        Done())"},

    // Camera controllers.
    {"CameraSubscribersDestroyTheControllers",
     R"(local map = SceneObject('map'):AddComponent(Game.GameCamera.CameraController)
        map:add_OnDragEndEvent(function() SceneObject.DestroyImmediate(map.sceneObject) end)
        map:add_OnDragEndEvent(function() error('its controller is gone') end)
        map:OnETDragEnd(Gesture())
        local c = SceneObject('ctrl'):AddComponent(CameraCtrl)
        local g = Gesture()
        g.deltaPosition = { x = 30, y = 0 }
        c:OnDragEnd(g)
        c:add_mSliderEndEvent(function() SceneObject.DestroyImmediate(c.sceneObject) end)
        c:add_mDragStartEvent(function() error('its controller is gone') end)
        c:OnDragStart(g)
        Done())"},

    // SDK callbacks (the desktop host's Java VM answers).
    {"SdkCallbackDisposesTheHandler",
     R"(local h = Lumora.LumoraSDKEventHandler.Instance
        XLuaEvent.AddEvent('START_LUA_CALLBACK', function() Lumora.LumoraSDKEventHandler.Dispose() end)
        h:add_OnLoginSuccess(function() error('disposed before the answer was read') end)
        Lumora.SDK.KiroSdkTool.Login(lumorasdk.LumoraSDK.GOOGLE)
        Each(function() if SceneObject.IsDestroyed(h) then Done() return true end end))"},
    {"SdkListenerDisposesTheHandler",
     R"(local h = Lumora.LumoraSDKEventHandler.Instance
        h:add_OnLoginSuccess(function() Lumora.LumoraSDKEventHandler.Dispose() end)
        h:add_OnLoginSuccess(function() error('its handler is gone') end)
        Lumora.SDK.KiroSdkTool.Login(lumorasdk.LumoraSDK.GOOGLE)
        Each(function() if SceneObject.IsDestroyed(h) then Done() return true end end))"},

    // Timelines.
    {"DirectorStopHandlerDestroysItsObject",
     R"(KResourceModule.Instance()
        local obj = ResMgr.Instance:Instantiate('Prefabs/Cutscene.prefab')
        local cut = obj:GetComponent(GameEngine.Timeline.TimelineBehaviour)
        local intro = cut:GetPlayableDirector('Intro')
        intro:add_stopped(function() SceneObject.DestroyImmediate(obj) end)
        intro:add_stopped(function() error('its object is gone') end)
        cut:Play('Intro')
        After(3, function() intro:Stop() Done() end))",
     true},
    {"TimelineEndCallDestroysTheCutscene",
     R"(KResourceModule.Instance()
        local obj = ResMgr.Instance:Instantiate('Prefabs/Cutscene.prefab')
        local cut = obj:GetComponent(GameEngine.Timeline.TimelineBehaviour)
        cut:PlayAndEndCall('Intro', function() SceneObject.DestroyImmediate(obj) Done() end)
        After(3, function() cut:GetPlayableDirector('Intro'):Stop() end))",
     true},
    {"TimelineFinishListenerDestroysTheManager",
     R"(local M = GameEngine.Timeline.TimeLineManager.Instance
        M:add_onFinished(function() SceneObject.DestroyImmediate(M.sceneObject) end)
        M:add_onFinished(function() error('its manager is gone') end)
        M:FinishEvent()
        Done())"},

    // Notifications, as the event bus hands them over.
    {"NotificationHandlerClearsTheBus",
     R"(local LocalPush = Lumora.SDK.LocalPush
        LocalPush.Init()
        LocalPush.CreatChannel('game')
        XLuaEvent.AddNotOnceEvent('ReciveNotify', function() LocalPush.StopAllNotify() XLuaEvent.Clear() Done() end)
        for id = 1, 3 do
          LocalPush.SendNotify({ title = 'T', content = 'C', channel = 'game', intentData = 'x', notifyId = id, delayTime = 0.05 })
        end)"},

    // Quitting while background work runs.
    {"QuitWhileSoundsAndATimelinePlay",
     R"(KResourceModule.Instance()
        local mgr = SceneObject('AudioMgr'):AddComponent(Lumora.AudioMgr)
        mgr:LoadBank('ui', false)
        mgr:PlayMusic('event:/Music/Main')
        for i = 1, 5 do mgr:PlaySound('event:/UI/Tap') end
        local obj = ResMgr.Instance:Instantiate('Prefabs/Cutscene.prefab')
        obj:GetComponent(GameEngine.Timeline.TimelineBehaviour):Play('Intro')
        After(5, function() print('row done') Application.Quit(0) end))",
     true},
    {"QuitWhileATransitionPlaysAndANotificationWaits",
     R"(UiPackage.AddPackageFromDir(SRC .. '/sample/builtin/ui/HotUpdate')
        local hu = UiPackage.CreateObject('HotUpdate', 'HotUpdate')
        UiRoot.Instance():AddChild(hu)
        hu:GetTransition('fadeTips'):Play(function() end)
        local LocalPush = Lumora.SDK.LocalPush
        LocalPush.Init()
        LocalPush.SendNotify({ title = 'T', content = 'C', channel = 'game', intentData = 'x', notifyId = 1, delayTime = 60 })
        After(2, function() print('row done') Application.Quit(0) end))"},
    {"QuitWhileTheAdvertisingIdIsLookedUp",
     R"(Util.GetDeviceAdId()
        print('row done')
        Application.Quit(0))"},
    {"QuitWhileADownloadRuns",
     R"(ResMgr.InitDownTask() ResMgr.SetTaskCore(2, 16)
        Download('a.bin', 400000, true)
        After(10, function() print('row done') Application.Quit(0) end))"},
    {"EndOfRunWhileADownloadRuns",
     R"(ResMgr.InitDownTask() ResMgr.SetTaskCore(2, 16)
        Download('a.bin', 400000, true)
        print('row done'))",
     false,
     {"--frames", "20"}},
    {"QuitWhileAnHttpRequestWaits",
     R"(local nm = SceneObject('net'):AddComponent(NetworkManager)
        nm:Get(HTTP .. '/stall', function() end, 30)
        After(5, function() print('row done') Application.Quit(0) end))"},
    {"QuitWhileMessagesArrive",
     R"(local got = 0
        package.preload['Net/Network'] = function()
          return { OnSocket = function() got = got + 1 end }
        end
        local nm = SceneObject('net'):AddComponent(NetworkManager)
        nm:ConnectServer('127.0.0.1', GAME)
        Each(function()
          if nm:IsConnected() then for i = 1, 50 do nm:SendMessage('ping', 'Ping', i) end end
          if got > 200 then print('row done') Application.Quit(0) return true end
        end))"},
};

class ReentrancyTest : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    http_ = std::make_unique<test::HttpServerFixture>(test::HttpServerFixture::Kind::Http, [this](httplib::Server& s) {
      // n bytes at once.
      s.Get(R"(/file/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "application/octet-stream");
      });
      // n bytes, 4 KiB every 10 ms.
      s.Get(R"(/slow/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
        const size_t total = std::stoul(req.matches[1]);
        res.set_content_provider(total, "application/octet-stream",
                                 [this](size_t offset, size_t length, httplib::DataSink& sink) {
                                   if (stop_) return false;
                                   std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                   const std::string chunk(std::min<size_t>(length, 4096), 'y');
                                   (void)offset;
                                   return sink.write(chunk.data(), chunk.size());
                                 });
      });
      // Headers, then nothing until the test ends.
      s.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink&) {
          for (int i = 0; i < 500 && !stop_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
          return false;
        });
      });
      s.Post("/echo",
             [](const httplib::Request& req, httplib::Response& res) { res.set_content(req.body, "text/plain"); });
    });
    game_ = std::make_unique<devserver::GameServer>(devserver::GameServer::Options{});
  }
  void TearDown() override {
    stop_ = true;
    game_.reset();
    http_.reset();
  }

  struct Outcome {
    int status = -1;
    std::string out, err;
  };

  Outcome Run(const Row& row) {
    const auto script = dir_.path() / "row.lua";
    std::ofstream(script) << kPrelude << row.code << "\n";
    std::vector<std::string> args{kShell, "lua", "--fast", "--data", (dir_.path() / "doc").string()};
    if (row.content) {
      const auto app = dir_.path() / "app";
      test::PackResult pack =
          test::RunPack("'" + std::string(LUMORA_SOURCE_DIR) + "/sample' --app '" + app.string() + "'");
      EXPECT_EQ(pack.status, 0) << pack.output;
      args.insert(args.end(), {"--app", app.string()});
    }
    args.insert(args.end(), row.options.begin(), row.options.end());
    if (std::find(row.options.begin(), row.options.end(), "--frames") == row.options.end())
      args.insert(args.end(), {"--seconds", "30"});
    args.insert(args.end(),
                {script.string(), http_->BaseUrl(), std::to_string(game_->port()), std::string(LUMORA_SOURCE_DIR)});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string outPath = (dir_.path() / "out.txt").string(), errPath = (dir_.path() / "err.txt").string();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Outcome r;
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, kShell.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return r;
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    std::ifstream out(outPath), err(errPath);
    r.out.assign(std::istreambuf_iterator<char>(out), {});
    r.err.assign(std::istreambuf_iterator<char>(err), {});
    return r;
  }

  const std::string kShell = std::string(LUMORA_BINARY_DIR) + "/app/lumora-shell";
  test::TempDir dir_;
  std::atomic<bool> stop_{false};
  std::unique_ptr<test::HttpServerFixture> http_;
  std::unique_ptr<devserver::GameServer> game_;
};

TEST_P(ReentrancyTest, EndsCleanly) {
  const Outcome r = Run(GetParam());
  bool clean = r.status == 0 && r.out.find("row done") != std::string::npos;
  for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error:", "lumora-shell lua:"})
    clean = clean && r.err.find(report) == std::string::npos;
  EXPECT_TRUE(clean) << "status " << r.status << "\n" << r.out << r.err;
}

INSTANTIATE_TEST_SUITE_P(Callbacks, ReentrancyTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace shell
