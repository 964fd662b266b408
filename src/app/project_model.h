// The window's model: the one Project value, its file, the saved state and the undo history.
// Every change is one named undoable step; views listen to `changed` and redraw what it names.
#pragma once

#include "core/project/project.h"
#include "core/project/project_file.h"

#include <QObject>
#include <QString>
#include <QUndoStack>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tabulon {

class ProjectModel : public QObject {
  Q_OBJECT

 public:
  // What a step changed, so views redo only what they must.
  enum Change : unsigned {
    images = 1u << 0,      // the photos or their order
    per_image = 1u << 1,   // rotations or fit overrides
    page = 1u << 2,        // paper or layout
    fit = 1u << 3,         // the global fit mode
    captions = 1u << 4,    // the caption and page number switches
    font = 1u << 5,        // caption font or size
    export_format = 1u << 6,
    ordering = 1u << 7,    // the sort mode or direction
    saved_state = 1u << 8, // the project file or the saved state
  };
  Q_DECLARE_FLAGS(Changes, Change)

  explicit ProjectModel(QObject* parent = nullptr);

  const Project& project() const { return *project_; }
  // The project as it is now, immutable, for a job on another thread.
  std::shared_ptr<const Project> snapshot() const { return project_; }
  QUndoStack& undo_stack() { return undo_stack_; }

  // Makes `next` the project as one undoable step named `step`; nothing when nothing differs.
  void change(Project next, const QString& step);
  // Makes `project` the project without a step and starts a fresh history (opening, New).
  void reset(Project project);

  // ---- Operations, each one step ------------------------------------------------------------
  // `upright` holds rotations for photos new to the list (from their EXIF orientation); a rotation
  // the project already holds is kept.
  void add_images(const PathList& chosen, bool replace, const RotationMap& upright = {});
  // The list merge_image_paths made beforehand (off the GUI thread: sorting thousands of names
  // takes milliseconds) from the project `from`.
  struct MergedPaths {
    std::shared_ptr<const Project> from;
    PathList paths;
  };
  // As above, taking `merged` while the project still lists exactly what it was made from.
  void add_images(const PathList& chosen, bool replace, const RotationMap& upright, const MergedPaths& merged);
  void remove_images(const PathList& paths);
  void remove_all_images();
  void rotate_images(const PathList& paths, int step_degrees);
  void step_fit_override(const std::string& path);
  // Gives each of `paths` the fit `mode` (the global mode removes their override).
  void set_fit_overrides(const PathList& paths, FitMode mode);
  // Clears the per-image overrides.
  void set_fit_mode(FitMode mode);
  void set_paper(Paper paper);
  void set_layout(Layout layout);
  void set_captions(bool filename, bool datetime, bool page_number);
  void set_font(const std::string& font_path, int font_size);
  void set_export_format(ExportFormat format);
  // Puts each photo's new path in place of its old one, keeping its place, rotation, fit and crop.
  void relocate_images(const std::vector<std::pair<std::string, std::string>>& moves);
  // The same photos in another order, chosen by hand.
  void reorder(const PathList& paths);
  // The order a sort produced, with the sort that produced it.
  void sort(SortMode mode, bool descending, PathList sorted);

  // ---- File and saved state -----------------------------------------------------------------
  const std::optional<QString>& file() const { return file_; }
  void set_file(std::optional<QString> path);
  SettingsRecord record() const { return make_settings_record(*project_); }
  // The present project is what is on disk now.
  void mark_saved();
  // Differs from what was last saved (or from the empty project when nothing was).
  bool modified() const;

 Q_SIGNALS:
  void changed(tabulon::ProjectModel::Changes what);

 private:
  friend class ProjectStep;
  // Sets the project and tells the views; the undo steps use it too.
  void set_project(std::shared_ptr<const Project> project);

  std::shared_ptr<const Project> project_;
  QUndoStack undo_stack_;
  std::optional<QString> file_;
  SettingsRecord saved_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ProjectModel::Changes)

// The fields in which two projects differ.
ProjectModel::Changes project_differences(const Project& before, const Project& after);

}  // namespace tabulon
