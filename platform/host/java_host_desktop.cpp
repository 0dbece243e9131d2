// Desktop JVM source: loads libjvm from a JDK/JRE home and creates the JVM with the host
// jar on the class path. A phone build takes the runtime's JVM instead.
#include <dlfcn.h>
#include <jni.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/JavaBridge.h"

namespace shell {
namespace {
namespace fs = std::filesystem;

using CreateFn = jint(JNICALL*)(JavaVM**, void**, void*);
using CreatedFn = jint(JNICALL*)(JavaVM**, jsize, jsize*);

std::vector<fs::path> JavaHomes(const JavaBridge::Options& options) {
  std::vector<fs::path> homes;
  if (!options.javaHome.empty()) return {options.javaHome};
  if (const char* env = std::getenv("JAVA_HOME"); env && *env) homes.emplace_back(env);
  homes.emplace_back("/usr/lib/jvm/default-java");
  std::error_code ec;
  std::vector<fs::path> versioned;
  for (auto& entry : fs::directory_iterator("/usr/lib/jvm", ec))
    if (entry.path().filename().string().starts_with("java-17-openjdk-")) versioned.push_back(entry.path());
  std::sort(versioned.begin(), versioned.end());
  homes.insert(homes.end(), versioned.begin(), versioned.end());
  return homes;
}

}  // namespace

void* CreateHostJavaVM(const JavaBridge::Options& options, std::string& error) {
  void* lib = nullptr;
  std::string tried;
  for (auto& home : JavaHomes(options)) {
    for (const char* rel : {"lib/server/libjvm.so", "jre/lib/server/libjvm.so"}) {
      fs::path p = home / rel;
      std::error_code ec;
      if (!fs::exists(p, ec)) continue;
      lib = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (lib) break;
      tried += std::string(tried.empty() ? "" : "; ") + dlerror();
    }
    if (lib) break;
  }
  if (!lib) {
    error = tried.empty() ? "no libjvm found (set JAVA_HOME or the setting java.home)" : tried;
    return nullptr;
  }
  auto create = reinterpret_cast<CreateFn>(dlsym(lib, "JNI_CreateJavaVM"));
  auto created = reinterpret_cast<CreatedFn>(dlsym(lib, "JNI_GetCreatedJavaVMs"));
  if (!create || !created) {
    error = "libjvm lacks the JNI invocation functions";
    return nullptr;
  }
  // A JVM already running in this process (made by an embedder) is taken as it is.
  JavaVM* vm = nullptr;
  jsize count = 0;
  if (created(&vm, 1, &count) == JNI_OK && count > 0) return vm;

  std::error_code ec;
  if (options.classPath.empty() || !fs::exists(options.classPath, ec)) {
    error = "host jar not found: " + options.classPath.string();
    return nullptr;
  }
  // The shell owns the termination signals (-Xrs); the JVM keeps its fault handlers and
  // chains to handlers installed before it for faults outside Java code.
  std::vector<std::string> texts = {"-Djava.class.path=" + options.classPath.string(), "-Xrs", "-XX:-UsePerfData",
                                    "-Dfile.encoding=UTF-8"};
  if (!options.assetRoot.empty()) texts.push_back("-Dlumora.assetRoot=" + options.assetRoot.string());
  texts.insert(texts.end(), options.vmOptions.begin(), options.vmOptions.end());
  std::vector<JavaVMOption> vmOptions(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) vmOptions[i] = {texts[i].data(), nullptr};
  JavaVMInitArgs args{};
  args.version = JNI_VERSION_1_8;
  args.nOptions = static_cast<jint>(vmOptions.size());
  args.options = vmOptions.data();
  args.ignoreUnrecognized = JNI_FALSE;
  JNIEnv* env = nullptr;
  jint rc = create(&vm, reinterpret_cast<void**>(&env), &args);
  if (rc != JNI_OK) {
    error = "JNI_CreateJavaVM failed with " + std::to_string(rc);
    return nullptr;
  }
  return vm;
}

void SyncHostAssetArea(const JavaClass& helper, const std::filesystem::path& area) {
  helper.CallStatic("setAssetRoot", {area.string()});
}

}  // namespace shell
