#pragma once
// The unit adder: the Add Unit command's dialog. The unit finder turned to unit names (".pas"
// and ".dcu" files, listed without extension), with the choice of the `uses` clause the names go
// into, and a typed name accepted when the search did not find it. Main thread.

#include "uUnitFinder.h"

#include "editing/uUsesSection.h"

class QLabel;
class QRadioButton;

namespace lokset {

class TFrmUnitAdder : public TFrmUnitFinder {
    Q_OBJECT
public:
    explicit TFrmUnitAdder(QWidget* owner = nullptr);
    ~TFrmUnitAdder() override;

    QLabel* lblAddTo;
    QRadioButton* rbInterface;
    QRadioButton* rbImplementation;

    /// usProgram while "I&mplementation" is disabled; else the checked section.
    TUsesSection TargetSection() const;
    /// Enables "I&mplementation" unless `section` is usProgram, and checks the section's button
    /// (usProgram checks "Inter&face").
    void SetTargetSection(TUsesSection section);

protected:
    std::string CompletedCaption() override;
    void GetExtensions(platform::TStringList& list) override;
    bool IncludeBrowsingPath() override;
    bool AcceptTypedName() override;
    bool KeepExtension() override;
    void AddProjectFile() override;
    /// The base OK, then the typed text when nothing is selected.
    void btnOKClick() override;
};

} // namespace lokset
