#include "platform/ui/UiFactory.h"

#include <map>

namespace shell {
namespace {
struct State {
  std::map<std::string, UiFactory::Creator, std::less<>> creators;
  UiFactory::LoaderCreator loader;
};
State& S() {
  static State s;
  return s;
}
}  // namespace

void UiFactory::SetPackageItemExtension(const std::string& url, Creator creator) {
  if (creator) S().creators[url] = std::move(creator);
  else S().creators.erase(url);
}

bool UiFactory::HasPackageItemExtension(std::string_view url) { return S().creators.find(url) != S().creators.end(); }

void UiFactory::SetLoaderType(LoaderCreator creator) { S().loader = std::move(creator); }

std::unique_ptr<UiLoader> UiFactory::NewLoader() {
  if (S().loader)
    if (auto l = S().loader()) return l;
  return std::make_unique<UiLoader>();
}

std::unique_ptr<UiComponent> UiFactory::NewExtension(std::string_view url) {
  auto it = S().creators.find(url);
  if (it == S().creators.end()) return nullptr;
  return it->second();
}

void UiFactory::Clear() {
  S().creators.clear();
  S().loader = nullptr;
}

}  // namespace shell
