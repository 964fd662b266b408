// The project model: one Project value changed in named, undoable steps.
#include "app/project_model.h"

#include "core/project/image_ops.h"

#include <QUndoCommand>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace tabulon {

// One step: the project before and after. Both are shared immutable values, so a step costs one
// copy of the project however often it is undone and redone.
class ProjectStep : public QUndoCommand {
 public:
  ProjectStep(ProjectModel& model, std::shared_ptr<const Project> before, std::shared_ptr<const Project> after,
              const QString& text)
      : QUndoCommand(text), model_(model), before_(std::move(before)), after_(std::move(after)) {}

  void undo() override { model_.set_project(before_); }
  // QUndoStack::push() calls redo() at once, so pushing a step is also what first applies it.
  void redo() override { model_.set_project(after_); }

 private:
  // A plain reference is enough: the stack that owns the steps is a member of this model, so no
  // step on it outlives the model.
  ProjectModel& model_;
  std::shared_ptr<const Project> before_;
  std::shared_ptr<const Project> after_;
};

namespace {

// Steps kept for undoing; each holds one copy of the project.
constexpr int kUndoLimit = 100;

// Crop points are the photos' own settings; the rest of the page setup is the page's.
bool same_page_apart_from_crops(const Project& before, const Project& after) {
  // Copies, so that the crops can be blanked for the comparison without touching either project.
  PageSetup a = before.page;
  PageSetup b = after.page;
  a.crops = {};
  b.crops = {};
  return a == b;
}

}  // namespace

// Compares field by field and gathers one flag for each group that differs; equal projects give no
// flags. One step can raise several: a new global fit mode that also clears overrides reports both
// fit and per_image.
ProjectModel::Changes project_differences(const Project& before, const Project& after) {
  ProjectModel::Changes what;
  if (before.image_paths != after.image_paths) what |= ProjectModel::images;
  if (before.image_rotations != after.image_rotations || before.image_fit_overrides != after.image_fit_overrides)
    what |= ProjectModel::per_image;
  if (before.paper != after.paper || before.layout != after.layout || !same_page_apart_from_crops(before, after))
    what |= ProjectModel::page;
  // Crops live in the page setup but are reported as per_image, which is why the page test above
  // leaves them out.
  if (before.page.crops != after.page.crops) what |= ProjectModel::per_image;
  if (before.image_fit_mode != after.image_fit_mode) what |= ProjectModel::fit;
  if (before.include_filename != after.include_filename || before.include_datetime != after.include_datetime ||
      before.include_page_number != after.include_page_number || before.caption != after.caption)
    what |= ProjectModel::captions;
  if (before.font_path != after.font_path || before.font_size != after.font_size) what |= ProjectModel::font;
  if (before.export_format != after.export_format) what |= ProjectModel::export_format;
  if (before.sort_mode != after.sort_mode || before.sort_descending != after.sort_descending)
    what |= ProjectModel::ordering;
  return what;
}

// project_ is declared before saved_, so it exists when the record is made from it. A new model
// therefore starts unmodified.
ProjectModel::ProjectModel(QObject* parent)
    : QObject(parent), project_(std::make_shared<const Project>()), saved_(make_settings_record(*project_)) {
  // QUndoStack takes a limit only while it is empty, so this has to come before the first push.
  undo_stack_.setUndoLimit(kUndoLimit);
}

// The one place where project_ is replaced, for edits, undo, redo and reset alike. The differences
// are taken first, while the old project is still at hand, and the signal goes out last, so
// listeners already read the new one. Snapshots given out earlier keep the old value alive.
void ProjectModel::set_project(std::shared_ptr<const Project> project) {
  const Changes what = project_differences(*project_, *project);
  project_ = std::move(project);
  if (what) Q_EMIT changed(what);
}

void ProjectModel::change(Project next, const QString& step) {
  // Without this an edit that alters nothing would add an empty step, and pushing it would throw
  // away the steps that could be redone.
  if (next == *project_) return;
  // The push runs redo(), so set_project() has been called and `changed` sent by the time this
  // returns.
  undo_stack_.push(new ProjectStep(*this, project_, std::make_shared<const Project>(std::move(next)), step));
}

void ProjectModel::reset(Project project) {
  // The old steps hold whole projects; undoing one after the reset would bring the previous
  // project back. file_ and saved_ are not touched here: set_file() and mark_saved() look after
  // them.
  undo_stack_.clear();
  set_project(std::make_shared<const Project>(std::move(project)));
}

void ProjectModel::add_images(const PathList& chosen, bool replace, const RotationMap& upright) {
  add_images(chosen, replace, upright, {});
}

void ProjectModel::add_images(const PathList& chosen, bool replace, const RotationMap& upright,
                              const MergedPaths& merged) {
  Project next = *project_;
  // Taken before the list is merged, since the loop below has to tell new photos from those
  // already listed.
  const std::unordered_set<std::string> present(next.image_paths.begin(), next.image_paths.end());
  // The prepared list holds only while the present paths equal those it was made from. If a photo
  // was removed or moved meanwhile, the merge is made again here.
  const bool ready = merged.from && merged.from->image_paths == next.image_paths;
  next.image_paths = ready ? merged.paths : merge_image_paths(next.image_paths, chosen, replace);
  next.image_rotations = synced_rotations(next.image_rotations, next.image_paths);
  // Only photos new to the list get their EXIF rotation. One that was listed before is left alone
  // even when it has no rotation entry, and an entry that exists is not overwritten.
  for (const auto& [path, degrees] : upright)
    if (present.count(path) == 0 && !next.image_rotations.contains(path)) next.image_rotations.set(path, degrees);
  next.image_rotations = synced_rotations(next.image_rotations, next.image_paths);
  next.image_fit_overrides = synced_fit_overrides(next.image_fit_overrides, next.image_paths, next.image_fit_mode);
  forget_unlisted_images(next);  // photos a replacement leaves out take their crop points along
  change(std::move(next), replace ? tr("Replace Images") : tr("Add Images"));
}

void ProjectModel::remove_images(const PathList& paths) {
  Project next = *project_;
  // The qualifier is needed: inside the class the plain name finds the member function, not the
  // free function that edits a Project.
  tabulon::remove_images(next, paths);
  change(std::move(next), paths.size() == 1 ? tr("Remove Image") : tr("Remove Images"));
}

void ProjectModel::remove_all_images() {
  Project next = *project_;
  // The list is emptied first, because forget_unlisted_images goes by what is still listed.
  next.image_paths.clear();
  forget_unlisted_images(next);
  change(std::move(next), tr("Remove All Images"));
}

void ProjectModel::rotate_images(const PathList& paths, int step_degrees) {
  Project next = *project_;
  // Paths the project does not list are skipped, so no rotation is stored for a photo that is not
  // there. A path given twice is turned twice.
  const std::unordered_set<std::string> listed(next.image_paths.begin(), next.image_paths.end());
  for (const std::string& path : paths)
    if (listed.count(path) != 0) rotate_image(next.image_rotations, path, step_degrees);
  change(std::move(next), tr("Rotate"));
}

void ProjectModel::step_fit_override(const std::string& path) {
  Project next = *project_;
  // An unlisted photo ends here, before an override is stored or a step is made.
  if (std::find(next.image_paths.begin(), next.image_paths.end(), path) == next.image_paths.end()) return;
  tabulon::step_fit_override(next.image_fit_overrides, path, next.image_fit_mode);
  next.page.crops.erase(path);  // a fill mode's own end replaces a moved crop
  change(std::move(next), tr("Change Image Fit"));
}

void ProjectModel::set_fit_overrides(const PathList& paths, FitMode mode) {
  Project next = *project_;
  const std::unordered_set<std::string> listed(next.image_paths.begin(), next.image_paths.end());
  for (const std::string& path : paths) {
    if (listed.count(path) == 0) continue;
    // Overrides are kept only where they differ from the global mode; choosing the global mode
    // drops the entry instead of storing a copy of it.
    if (mode == next.image_fit_mode)
      next.image_fit_overrides.erase(path);
    else
      next.image_fit_overrides.set(path, mode);
  }
  change(std::move(next), tr("Change Image Fit"));
}

namespace {

// The same entries in the same order, with moved keys renamed.
template <class Map>
Map rekeyed(const Map& map, const std::unordered_map<std::string, std::string>& renamed) {
  // Built anew, since a key cannot be renamed in place; going through the old map in order is what
  // keeps the order.
  Map result;
  for (const auto& [key, value] : map) {
    const auto it = renamed.find(key);
    result.set(it == renamed.end() ? key : it->second, value);
  }
  return result;
}

}  // namespace

// Each path is looked up once by its old name, so moves do not chain: with a to b and b to a, the
// list a, b becomes b, a. Rotations, fit overrides and crops are stored by path and have to be
// renamed in the same step, or they would stay behind under the old names.
void ProjectModel::relocate_images(const std::vector<std::pair<std::string, std::string>>& moves) {
  Project next = *project_;
  const std::unordered_map<std::string, std::string> renamed(moves.begin(), moves.end());
  for (std::string& path : next.image_paths)
    if (const auto it = renamed.find(path); it != renamed.end()) path = it->second;
  next.image_rotations = rekeyed(next.image_rotations, renamed);
  next.image_fit_overrides = rekeyed(next.image_fit_overrides, renamed);
  next.page.crops = rekeyed(next.page.crops, renamed);
  change(std::move(next), moves.size() == 1 ? tr("Locate Photo") : tr("Locate Photos"));
}

void ProjectModel::set_fit_mode(FitMode mode) {
  Project next = *project_;
  next.image_fit_mode = mode;
  // Overrides and crops go in the same step as the mode, so a single undo brings all three back.
  next.image_fit_overrides.clear();
  next.page.crops.clear();
  change(std::move(next), tr("Image Fit"));
}

void ProjectModel::set_paper(Paper paper) {
  Project next = *project_;
  tabulon::set_paper(next, paper);
  change(std::move(next), tr("Paper Size"));
}

void ProjectModel::set_layout(Layout layout) {
  Project next = *project_;
  next.layout = layout;
  // The page's own grid is dropped together with the old layout; undoing the step restores both.
  next.page.grid.reset();
  change(std::move(next), tr("Image Layout"));
}

void ProjectModel::set_captions(bool filename, bool datetime, bool page_number) {
  Project next = *project_;
  next.include_filename = filename;
  next.include_datetime = datetime;
  next.include_page_number = page_number;
  change(std::move(next), tr("Captions"));
}

void ProjectModel::set_font(const std::string& font_path, int font_size) {
  Project next = *project_;
  next.font_path = font_path;
  next.font_size = font_size;
  change(std::move(next), tr("Font"));
}

void ProjectModel::set_export_format(ExportFormat format) {
  Project next = *project_;
  next.export_format = format;
  change(std::move(next), tr("Export Format"));
}

// Only the order is replaced; the stored sort mode and direction stay as they were.
void ProjectModel::reorder(const PathList& paths) {
  Project next = *project_;
  next.image_paths = paths;
  change(std::move(next), tr("Reorder Images"));
}

// The caller has already sorted the paths. Storing mode, direction and order in one step keeps
// them together through undo and redo.
void ProjectModel::sort(SortMode mode, bool descending, PathList sorted) {
  Project next = *project_;
  next.sort_mode = mode;
  next.sort_descending = descending;
  next.image_paths = std::move(sorted);
  change(std::move(next), tr("Sort"));
}

// The file is not part of Project, so this makes no step, and undo never changes it back.
void ProjectModel::set_file(std::optional<QString> path) {
  file_ = std::move(path);
  Q_EMIT changed(saved_state);
}

void ProjectModel::mark_saved() {
  // Both are updated before the signal, so a listener that calls modified() gets the new answer.
  saved_ = record();
  undo_stack_.setClean();
  Q_EMIT changed(saved_state);
}

// Compares contents rather than asking the undo stack, so setting a value back by hand counts as
// unmodified, just as undoing does.
bool ProjectModel::modified() const { return !records_equal(record(), saved_); }

}  // namespace tabulon
