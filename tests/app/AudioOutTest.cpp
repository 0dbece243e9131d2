// `--audio-out FILE`: the shell writes what its mixer mixed, and scripts hear what they play.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/audio/SoundBank.h"
#include "tests/support/AudioCapture.h"
#include "tests/support/ResourceAreas.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace shell::test {
namespace {

int Spawn(std::vector<std::string> all, const std::filesystem::path& errFile) {
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, all[0].c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

TEST(AudioOut, WritesWhatTheScriptPlayed) {
  TempDir dir;
  auto bank = SoundBank::Pack(R"({"bank": "t", "events": [{"path": "event:/T", "sounds": ["t.wav"]}]})",
                              {{"t.wav", ToneWav(0.2, 0.5)}});
  WriteText(dir.path() / "app/Bundles/Android/soundbanks/t.bank", std::string(bank.begin(), bank.end()));
  WriteText(dir.path() / "script.lua",
            "local mgr = SceneObject('a'):AddComponent(Lumora.AudioMgr)\n"
            "mgr:LoadBank('t', false)\n"
            "local started, id\n"
            "function OnUpdate()\n"
            "  local now = Time.unscaledTime\n"
            "  if not started and now >= 0.1 then started = now id = mgr:PlaySound('event:/T')\n"
            "  elseif started and now >= started + 0.3 then\n"
            "    print(string.format('%.6f', started)) Application.Quit(0)\n"
            "  end\n"
            "end\n");
  const std::string shell = std::string(LUMORA_BINARY_DIR) + "/app/lumora-shell";
  const auto out = dir.path() / "out.wav";
  const std::string startFile = (dir.path() / "start.txt").string();
  std::vector<std::string> args{shell, "lua", "--fast", "--audio-out", out.string(), "--app", (dir.path() / "app").string(),
                                "--data", (dir.path() / "data").string(), (dir.path() / "script.lua").string()};
  // stdout carries the start time the script saw.
  std::vector<std::string> sh{"/bin/sh", "-c", "\"$0\" \"$@\" > '" + startFile + "'"};
  sh.insert(sh.end(), args.begin(), args.end());
  ASSERT_EQ(Spawn(sh, dir.path() / "err.txt"), 0) << ReadText(dir.path() / "err.txt");
  const double started = std::stod(ReadText(startFile));
  AudioCapture cap(out);
  EXPECT_GE(cap.frames(), AudioCapture::Frame(started + 0.3) - 1);
  EXPECT_NEAR(double(cap.FirstSound()), double(AudioCapture::Frame(started)), 1) << "starts in the frame it was played";
  EXPECT_NEAR(double(cap.LastSound()), double(AudioCapture::Frame(started + 0.2)), 3);
  EXPECT_NEAR(cap.RmsDb(started + 0.02, started + 0.18), -9.03, 0.5);

  std::vector<std::string> bad{shell, "run", "--frames", "1", "--audio-out", (dir.path() / "no/such/dir/x.wav").string(),
                               "--data", (dir.path() / "data").string()};
  EXPECT_EQ(Spawn(bad, dir.path() / "err.txt"), 2);
  EXPECT_NE(ReadText(dir.path() / "err.txt").find("cannot write audio output"), std::string::npos);
}

}  // namespace
}  // namespace shell::test
