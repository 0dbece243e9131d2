#include "platform/ui/UiPackage.h"

#include <nlohmann/json.hpp>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/assets/Asset.h"
#include "platform/base/BoundedJson.h"
#include "platform/base/EngineLog.h"
#include "platform/ui/BuiltinResources.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiController.h"
#include "platform/ui/UiFactory.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiTextField.h"
#include "platform/ui/UiTransition.h"

namespace shell {

using json = nlohmann::json;

struct UiItemSource {
  json desc;
};

namespace {
constexpr int kMaxDepth = 64;  // nesting of component items

std::map<std::string, std::unique_ptr<UiPackage>, std::less<>>& Packages() {
  static std::map<std::string, std::unique_ptr<UiPackage>, std::less<>> p;
  return p;
}

[[noreturn]] void Bad(const std::string& where, const std::string& what) {
  throw std::runtime_error("UI package " + where + ": " + what);
}

std::string Str(const json& j, const char* key, const std::string& fallback = {}) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return fallback;
  if (!it->is_string()) Bad(std::string("member \"") + key + "\"", "must be a string");
  return it->get<std::string>();
}

float Num(const json& j, const char* key, float fallback = 0) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return fallback;
  if (!it->is_number()) Bad(std::string("member \"") + key + "\"", "must be a number");
  double v = it->get<double>();
  if (!(v > -1e7 && v < 1e7)) Bad(std::string("member \"") + key + "\"", "out of range");
  return float(v);
}

bool Bool(const json& j, const char* key, bool fallback) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return fallback;
  if (!it->is_boolean()) Bad(std::string("member \"") + key + "\"", "must be true or false");
  return it->get<bool>();
}

UiColor ColorOf(const json& j, const char* key, UiColor fallback) {
  std::string s = Str(j, key);
  if (s.empty()) return fallback;
  if ((s.size() != 7 && s.size() != 9) || s[0] != '#') Bad(std::string("member \"") + key + "\"", "must be #rrggbb or #rrggbbaa");
  uint32_t c = 0;
  for (char ch : s.substr(1)) {
    int d = (ch >= '0' && ch <= '9') ? ch - '0' : (ch >= 'a' && ch <= 'f') ? ch - 'a' + 10 : (ch >= 'A' && ch <= 'F') ? ch - 'A' + 10 : -1;
    if (d < 0) Bad(std::string("member \"") + key + "\"", "must be #rrggbb or #rrggbbaa");
    c = c * 16 + uint32_t(d);
  }
  return s.size() == 7 ? (c << 8) | 0xff : c;
}

template <class E>
E Choice(const json& j, const char* key, std::initializer_list<std::pair<const char*, E>> options, E fallback) {
  std::string s = Str(j, key);
  if (s.empty()) return fallback;
  for (auto& [name, v] : options)
    if (s == name) return v;
  Bad(std::string("member \"") + key + "\"", "unknown value '" + s + "'");
}

void ApplyCommon(UiObject& o, const json& c) {
  o.SetName(Str(c, "name"));
  o.SetPosition(Num(c, "x"), Num(c, "y"));
  o.SetSize(Num(c, "width", o.width()), Num(c, "height", o.height()));
  o.SetVisible(Bool(c, "visible", true));
  o.SetAlpha(Num(c, "alpha", 1));
  o.SetTouchable(Bool(c, "touchable", true));
  if (auto g = c.find("gear"); g != c.end()) {
    if (!g->is_object()) Bad("gear", "must be an object");
    UiObject::Gear gear;
    gear.controller = Str(*g, "controller");
    auto pages = g->find("pages");
    if (pages == g->end() || !pages->is_array()) Bad("gear", "needs an array \"pages\"");
    for (auto& p : *pages) {
      if (!p.is_number_integer()) Bad("gear", "pages are page indexes");
      gear.pages.push_back(p.get<int>());
    }
    o.gears.push_back(std::move(gear));
  }
  if (auto r = c.find("relation"); r != c.end()) {
    if (!r->is_object()) Bad("relation", "must be an object");
    o.relation.widthToParent = Bool(*r, "width", false);
    o.relation.heightToParent = Bool(*r, "height", false);
  }
}

void ApplyText(UiTextField& t, const json& c) {
  UiTextFormat f;
  f.font = Str(c, "font");
  f.size = Num(c, "size", 24);
  if (f.size <= 0 || f.size > 1000) Bad("text", "size must be in (0, 1000]");
  f.color = ColorOf(c, "color", 0x000000ff);
  f.bold = Bool(c, "bold", false);
  f.underline = Bool(c, "underline", false);
  f.lineSpacing = Num(c, "lineSpacing", 3);
  f.letterSpacing = Num(c, "letterSpacing", 0);
  f.align = Choice<UiAlign>(c, "align", {{"left", UiAlign::Left}, {"center", UiAlign::Center}, {"right", UiAlign::Right}}, UiAlign::Left);
  f.verticalAlign = Choice<UiVAlign>(c, "valign", {{"top", UiVAlign::Top}, {"middle", UiVAlign::Middle}, {"bottom", UiVAlign::Bottom}}, UiVAlign::Top);
  t.SetTextFormat(f);
  t.SetSingleLine(Bool(c, "singleLine", false));
  t.SetAutoSize(Choice<UiAutoSize>(c, "autoSize",
                                   {{"none", UiAutoSize::None}, {"both", UiAutoSize::Both}, {"height", UiAutoSize::Height},
                                    {"shrink", UiAutoSize::Shrink}, {"ellipsis", UiAutoSize::Ellipsis}},
                                   UiAutoSize::Both));
  t.SetText(Str(c, "text"));
}
}  // namespace

UiPackage::~UiPackage() {
  for (auto& [_, t] : textures_) t->Dispose();
}

UiPackage* UiPackage::AddPackage(std::string_view description, FileReader reader) {
  json d;
  try {
    d = BoundedJson::Parse(description.begin(), description.end());
  } catch (const json::exception& e) {
    Bad("description", std::string("not valid JSON: ") + e.what());
  }
  if (!d.is_object()) Bad("description", "must be a JSON object");
  std::unique_ptr<UiPackage> pkg(new UiPackage());
  pkg->id_ = Str(d, "id");
  pkg->name_ = Str(d, "name");
  if (pkg->id_.empty() || pkg->name_.empty()) Bad("description", "needs \"id\" and \"name\"");
  auto items = d.find("items");
  if (items == d.end() || !items->is_array()) Bad(pkg->name_, "needs an array \"items\"");
  for (auto& it : *items) {
    if (!it.is_object()) Bad(pkg->name_, "items must be objects");
    UiPackageItem item;
    item.id = Str(it, "id");
    item.name = Str(it, "name");
    if (item.id.empty() || item.name.empty()) Bad(pkg->name_, "every item needs \"id\" and \"name\"");
    std::string type = Str(it, "type");
    if (type == "image") {
      item.type = UiItemType::Image;
      item.file = Str(it, "file");
      if (item.file.empty()) Bad(pkg->name_ + "/" + item.name, "an image needs \"file\"");
    } else if (type == "component") {
      item.type = UiItemType::Component;
      item.extension = Str(it, "extension");
      if (!item.extension.empty() && item.extension != "button" && item.extension != "label" &&
          item.extension != "progressBar" && item.extension != "window")
        Bad(pkg->name_ + "/" + item.name, "unknown extension '" + item.extension + "'");
      if (auto ch = it.find("children"); ch != it.end() && !ch->is_array())
        Bad(pkg->name_ + "/" + item.name, "\"children\" must be an array");
    } else {
      Bad(pkg->name_ + "/" + item.name, "unknown item type '" + type + "'");
    }
    item.width = Num(it, "width");
    item.height = Num(it, "height");
    auto src = std::make_shared<UiItemSource>();
    src->desc = it;
    item.source = std::move(src);
    if (pkg->byId_.count(item.id)) Bad(pkg->name_, "item id '" + item.id + "' appears twice");
    pkg->byId_[item.id] = pkg->items_.size();
    pkg->byName_.try_emplace(item.name, pkg->items_.size());
    pkg->items_.push_back(std::move(item));
  }
  pkg->reader_ = std::move(reader);
  // One package per id and per name.
  RemovePackage(pkg->id_);
  RemovePackage(pkg->name_);
  UiPackage* raw = pkg.get();
  Packages()[raw->id_] = std::move(pkg);
  return raw;
}

UiPackage* UiPackage::AddBuiltinPackage(std::string_view name) {
  if (UiPackage* p = GetByName(name)) return p;
  std::string base = "ui/" + std::string(name) + "/";
  auto text = BuiltinResources::LoadText(base + "package.json");
  if (!text) throw std::runtime_error("UI package '" + std::string(name) + "' is not among the built-in resources");
  return AddPackage(*text, [base](const std::string& file) { return BuiltinResources::Load(base + file); });
}

UiPackage* UiPackage::AddPackageFromDirectory(const std::string& dir) {
  auto read = [dir](const std::string& file) -> std::optional<std::vector<uint8_t>> {
    if (file.empty() || file.find("..") != std::string::npos || file.front() == '/') return std::nullopt;
    std::ifstream in(dir + "/" + file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  auto text = read("package.json");
  if (!text) throw std::runtime_error("UI package folder '" + dir + "' has no readable package.json");
  return AddPackage(std::string(text->begin(), text->end()), read);
}

UiPackage* UiPackage::GetByName(std::string_view name) {
  for (auto& [_, p] : Packages())
    if (p->name_ == name) return p.get();
  return nullptr;
}

UiPackage* UiPackage::GetById(std::string_view id) {
  auto it = Packages().find(id);
  return it == Packages().end() ? nullptr : it->second.get();
}

bool UiPackage::RemovePackage(std::string_view nameOrId) {
  UiPackage* p = GetById(nameOrId);
  if (!p) p = GetByName(nameOrId);
  if (!p) return false;
  Packages().erase(p->id_);
  return true;
}

void UiPackage::RemoveAllPackages() { Packages().clear(); }

std::vector<std::string> UiPackage::PackageNames() {
  std::vector<std::string> names;
  for (auto& [_, p] : Packages()) names.push_back(p->name_);
  return names;
}

std::pair<UiPackage*, const UiPackageItem*> UiPackage::GetItemByURL(std::string_view url) {
  if (!url.starts_with("ui://")) return {nullptr, nullptr};
  std::string_view rest = url.substr(5);
  // Package ids may differ in length: try each added package whose id begins the rest.
  for (auto& [id, p] : Packages())
    if (rest.size() > id.size() && rest.starts_with(id))
      if (const UiPackageItem* item = p->GetItem(rest.substr(id.size()))) return {p.get(), item};
  return {nullptr, nullptr};
}

std::string UiPackage::GetItemURL(std::string_view pkgName, std::string_view itemName) {
  UiPackage* p = GetByName(pkgName);
  if (!p) return {};
  const UiPackageItem* item = p->GetItemByName(itemName);
  return item ? p->URLOf(*item) : std::string();
}

UiObject* UiPackage::CreateObject(std::string_view pkgName, std::string_view itemName) {
  UiPackage* p = GetByName(pkgName);
  if (!p) return nullptr;
  const UiPackageItem* item = p->GetItemByName(itemName);
  return item ? p->CreateItemObject(*item) : nullptr;
}

UiObject* UiPackage::CreateObjectFromURL(std::string_view url) {
  auto [p, item] = GetItemByURL(url);
  return p ? p->CreateItemObject(*item) : nullptr;
}

const UiPackageItem* UiPackage::GetItem(std::string_view itemId) const {
  auto it = byId_.find(itemId);
  return it == byId_.end() ? nullptr : &items_[it->second];
}

const UiPackageItem* UiPackage::GetItemByName(std::string_view itemName) const {
  auto it = byName_.find(itemName);
  return it == byName_.end() ? nullptr : &items_[it->second];
}

std::shared_ptr<UiTexture> UiPackage::GetTexture(const UiPackageItem& item) {
  if (item.type != UiItemType::Image) return nullptr;
  if (auto it = textures_.find(item.id); it != textures_.end()) return it->second;
  std::optional<std::vector<uint8_t>> bytes = reader_ ? reader_(item.file) : std::nullopt;
  auto tex = std::make_unique<Texture2D>(1, 1);
  if (!bytes || !tex->LoadImage(*bytes)) {
    EngineLog::Write(LogType::Error, "UI package " + name_ + ": picture '" + item.file + "' of item " + item.name + " cannot be read");
    return nullptr;
  }
  tex->SetName(name_ + "/" + item.name);
  auto ui = std::make_shared<UiTexture>(AssetStore::Adopt(std::move(tex)));
  ui->SetUnloadOnDispose(true);
  textures_[item.id] = ui;
  return ui;
}

std::unique_ptr<UiComponent> UiPackage::NewComponent(const UiPackageItem& item) const {
  if (auto made = UiFactory::NewExtension(URLOf(item))) return made;
  if (item.extension == "button") return std::make_unique<UiButton>();
  if (item.extension == "label") return std::make_unique<UiLabel>();
  if (item.extension == "progressBar") return std::make_unique<UiProgressBar>();
  if (item.extension == "window") return std::make_unique<UiWindow>();
  return std::make_unique<UiComponent>();
}

UiObject* UiPackage::CreateItemObject(const UiPackageItem& item) {
  if (item.type == UiItemType::Image) {
    auto* img = UiObject::Create<UiImage>();
    img->texture = GetTexture(item);
    img->SetSize(item.width > 0 ? item.width : float(img->texture ? img->texture->width() : 0),
                 item.height > 0 ? item.height : float(img->texture ? img->texture->height() : 0));
    img->SetName(item.name);
    img->SetResourceURL(URLOf(item));
    return img;
  }
  std::unique_ptr<UiComponent> made = NewComponent(item);
  UiComponent* c = made.get();
  UiObject::KeepLoose(std::move(made));
  try {
    size_t objects = 1;
    Construct(*c, item, 0, objects);
  } catch (...) {
    c->Dispose();
    throw;
  }
  return c;
}

void UiPackage::Construct(UiComponent& c, const UiPackageItem& item, int depth, size_t& objects) {
  if (depth > kMaxDepth) Bad(name_ + "/" + item.name, "components nest deeper than 64 levels (an item contains itself?)");
  const json& d = item.source->desc;
  c.SetResourceURL(URLOf(item));
  if (c.name().empty()) c.SetName(item.name);
  c.SetSize(item.width, item.height);
  c.clipChildren = Bool(d, "clip", false);
  if (auto ctrls = d.find("controllers"); ctrls != d.end()) {
    if (!ctrls->is_array()) Bad(name_ + "/" + item.name, "\"controllers\" must be an array");
    for (auto& k : *ctrls) {
      std::vector<std::string> pages;
      if (auto p = k.find("pages"); p != k.end() && p->is_array())
        for (auto& n : *p) pages.push_back(n.is_string() ? n.get<std::string>() : std::string());
      auto ctrl = std::make_unique<UiController>(Str(k, "name"), std::move(pages));
      int sel = int(Num(k, "selected", 0));
      if (sel > 0 && size_t(sel) < ctrl->pageCount()) ctrl->SetSelectedIndex(sel);
      c.AddController(std::move(ctrl));
    }
  }
  if (auto kids = d.find("children"); kids != d.end()) {
    for (auto& k : *kids) {
      if (!k.is_object()) Bad(name_ + "/" + item.name, "children must be objects");
      if (++objects > kMaxObjects)
        Bad(name_ + "/" + item.name, "builds more than " + std::to_string(kMaxObjects) +
                                         " objects (components that hold several of each other?)");
      UiObject* child = nullptr;
      std::string type = Str(k, "type");
      if (type == "component") {
        const UiPackageItem* sub = GetItem(Str(k, "src"));
        if (!sub || sub->type != UiItemType::Component)
          Bad(name_ + "/" + item.name, "child '" + Str(k, "name") + "' names no component item");
        std::unique_ptr<UiComponent> made = NewComponent(*sub);
        UiComponent* sc = made.get();
        c.AddChild(UiObject::KeepLoose(std::move(made)));
        sc->SetName(Str(k, "name"));
        Construct(*sc, *sub, depth + 1, objects);
        child = sc;
      } else {
        child = BuildChild(UiItemSource{k}, depth);
        c.AddChild(child);
      }
      ApplyCommon(*child, k);
      if (auto* l = dynamic_cast<UiLabel*>(child)) {
        if (k.contains("title")) l->SetTitle(Str(k, "title"));
      }
      if (auto* pb = dynamic_cast<UiProgressBar*>(child)) {
        pb->SetMax(Num(k, "max", float(pb->max())));
        pb->SetValue(Num(k, "value", float(pb->value())));
      }
      const UiObject::Relation& r = child->relation;
      if (r.widthToParent || r.heightToParent) {
        child->relation.rightGap = c.width() - child->x() - child->width();
        child->relation.bottomGap = c.height() - child->y() - child->height();
      }
    }
  }
  if (auto trs = d.find("transitions"); trs != d.end()) {
    if (!trs->is_array()) Bad(name_ + "/" + item.name, "\"transitions\" must be an array");
    for (auto& t : *trs) {
      auto tr = std::make_unique<UiTransition>(Str(t, "name"));
      if (auto tracks = t.find("tracks"); tracks != t.end() && tracks->is_array())
        for (auto& k : *tracks) {
          UiTransition::Track track;
          track.target = Str(k, "target");
          track.property = Choice<UiTransition::Property>(
              k, "property",
              {{"alpha", UiTransition::Property::Alpha}, {"x", UiTransition::Property::X}, {"y", UiTransition::Property::Y},
               {"width", UiTransition::Property::Width}, {"height", UiTransition::Property::Height}},
              UiTransition::Property::Alpha);
          track.from = Num(k, "from");
          track.to = Num(k, "to");
          track.delay = Num(k, "delay");
          track.duration = Num(k, "duration");
          tr->AddTrack(track);
        }
      c.AddTransition(std::move(tr));
    }
  }
  if (auto* b = dynamic_cast<UiButton*>(&c)) {
    std::string mode = Str(d, "mode", "common");
    b->mode = mode == "check" ? UiButton::Mode::Check : mode == "radio" ? UiButton::Mode::Radio : UiButton::Mode::Common;
  }
  if (auto* pb = dynamic_cast<UiProgressBar*>(&c)) {
    pb->SetMax(Num(d, "max", 100));
    pb->SetValue(Num(d, "value", 0));
  }
  c.ApplyGears();
  c.OnConstructed();
  if (auto after = std::move(c.afterConstructed)) {
    c.afterConstructed = nullptr;
    after(c);
  }
}

UiObject* UiPackage::BuildChild(const UiItemSource& src, int) {
  const json& k = src.desc;
  std::string type = Str(k, "type");
  // The child is loose until the caller adds it: one refused halfway is disposed here.
  UiObject* made = nullptr;
  try {
    return BuildChildOf(type, src, made);
  } catch (...) {
    if (made) made->Dispose();
    throw;
  }
}

UiObject* UiPackage::BuildChildOf(const std::string& type, const UiItemSource& src, UiObject*& made) {
  const json& k = src.desc;
  if (type == "image") {
    auto* img = UiObject::Create<UiImage>();
    made = img;
    std::string ref = Str(k, "src");
    if (!ref.empty()) {
      const UiPackageItem* item = GetItem(ref);
      if (!item || item->type != UiItemType::Image) Bad(name_, "image '" + Str(k, "name") + "' names no picture item");
      img->texture = GetTexture(*item);
      img->SetResourceURL(URLOf(*item));
      img->SetSize(item->width > 0 ? item->width : float(img->texture ? img->texture->width() : 0),
                   item->height > 0 ? item->height : float(img->texture ? img->texture->height() : 0));
    }
    img->color = ColorOf(k, "color", 0xffffffff);
    return img;
  }
  if (type == "graph") {
    auto* img = UiObject::Create<UiImage>();
    made = img;
    img->color = ColorOf(k, "color", 0xffffffff);
    return img;
  }
  if (type == "loader") {
    UiLoader* l = static_cast<UiLoader*>(UiObject::KeepLoose(UiFactory::NewLoader()));
    made = l;
    l->fill = Choice<UiFill>(k, "fill", {{"none", UiFill::None}, {"scale", UiFill::Scale}, {"scaleFree", UiFill::ScaleFree}}, UiFill::ScaleFree);
    l->color = ColorOf(k, "color", 0xffffffff);
    l->SetSize(Num(k, "width"), Num(k, "height"));
    if (std::string url = Str(k, "url"); !url.empty()) l->SetUrl(url);
    return l;
  }
  if (type == "text" || type == "richtext" || type == "input") {
    UiTextField* t = type == "text" ? UiObject::Create<UiTextField>()
                     : type == "richtext" ? static_cast<UiTextField*>(UiObject::Create<UiRichText>())
                                          : static_cast<UiTextField*>(UiObject::Create<UiTextInput>());
    made = t;
    t->SetSize(Num(k, "width"), Num(k, "height"));
    ApplyText(*t, k);
    return t;
  }
  Bad(name_, "unknown child type '" + type + "'");
}

}  // namespace shell
