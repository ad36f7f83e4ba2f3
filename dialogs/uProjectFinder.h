#pragma once
// The project finder: the Find Project command's dialog. The unit finder turned to project and
// project-group files, searched with all their subfolders in the folders the user keeps
// ("ProjectSearchPath"), which the "&Path..." button edits. Main thread.

#include "uUnitFinder.h"

namespace lokset {

class TFrmProjectFinder : public TFrmUnitFinder {
    Q_OBJECT
public:
    explicit TFrmProjectFinder(QWidget* owner = nullptr);
    ~TFrmProjectFinder() override;

    QPushButton* btnPath;

    /// Edits the folders; on OK stores them and searches them anew.
    void btnPathClick();

protected:
    // For subclasses, as the base's: the design and the stored folders only; Construct() starts.
    TFrmProjectFinder(QWidget* owner, TDeferConstruction);

    std::string CompletedCaption() override;
    void GetExtensions(platform::TStringList& list) override;
    void GetSearchDirs(platform::TStringList& list) override;
    bool SearchSubdirs() override;

private:
    /// Comma text of the folders searched; set on the main thread while no search runs.
    std::string FProjectSearchPath;
};

} // namespace lokset
