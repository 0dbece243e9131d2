/*
 * Keeps, by file name, the patch chosen for a changed file: Add decides and stores it with its
 * address, For hands it out until Failed bars the name, and PatchBytes sums what For would still
 * give.
 */
#include "launcher/PatchPlan.h"

#include "resources/KResourceModule.h"

namespace shell {

bool PatchPlan::Add(const PatchIndex& index, const std::string& hostUrl, const FileVersion& file,
                    const std::string& localMD5, std::string basePath, std::string inAppPath) {
  if (localMD5.empty() || file.Size <= 0 || file.Size > PatchIndex::kMaxFileBytes) return false;
  const PatchEntry* patch = index.Find(file.Name, localMD5, file.MD5);
  // A patch as large as the file saves nothing: the file comes whole.
  if (!patch || patch->size >= file.Size) return false;
  Use use{
      *patch,
      hostUrl + "/" + KResourceModule::BundlesPathRelative + PatchIndex::PatchFileName(file.Name, localMD5, file.MD5),
      std::move(basePath), std::move(inAppPath)};
  uses_.insert_or_assign(file.Name, std::move(use));
  return true;
}

std::optional<PatchPlan::Use> PatchPlan::For(const FileVersion& file) const {
  auto it = uses_.find(file.Name);
  // The digest test matters when the same name is asked for with another listed MD5: the planned
  // patch would then make the wrong file.
  if (it == uses_.end() || it->second.patch.targetMD5 != file.MD5 || failed_.count(file.Name)) return std::nullopt;
  return it->second;
}

int64_t PatchPlan::PatchBytes(const std::vector<FileVersion>& files) const {
  int64_t sum = 0;
  for (const auto& f : files)
    if (auto use = For(f)) sum += use->patch.size;
  return sum;
}

}  // namespace shell
