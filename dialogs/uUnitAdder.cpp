#include "uUnitAdder.h"

#include "uAnchors.h"
#include "uSectionButtons.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>

namespace lokset {

TFrmUnitAdder::TFrmUnitAdder(QWidget* owner) : TFrmUnitFinder(owner, TDeferConstruction{})
{
    // The design's outer size is 306 x 376; its client area is that less the frame (4 pixels on
    // each side, 21 for the caption).
    resize(298, 351);
    setMinimumSize(250, 250);
    setWindowTitle("Add Unit  (Running..)");
    edUnitName->resize(281, edUnitName->height());
    lbUnits->resize(283, lbUnits->height());
    btnOK->move(134, 319);
    btnCancel->move(214, 319);

    lblAddTo = new QLabel("Add unit to", this);
    lblAddTo->setObjectName("lblAddTo");
    lblAddTo->setGeometry(13, 279, 51, 13);
    // The radio buttons leave room for it to grow.
    GrowToText(lblAddTo);
    rbInterface = new QRadioButton("Inter&face", this);
    rbInterface->setObjectName("rbInterface");
    rbInterface->setGeometry(80, 279, 139, 17);
    rbInterface->setChecked(true);
    rbImplementation = new QRadioButton("I&mplementation", this);
    rbImplementation->setObjectName("rbImplementation");
    rbImplementation->setGeometry(80, 296, 139, 17);
    // One group: checking one unchecks the other.
    auto* sections = new QButtonGroup(this);
    sections->addButton(rbInterface);
    sections->addButton(rbImplementation);

    setTabOrder(btnCancel, rbInterface);
    setTabOrder(rbInterface, rbImplementation);
    setTabOrder(rbImplementation, lblFullPath);

    // The controls have moved since the base constructor anchored them. Construct comes last
    // because it applies the stored size, which the anchors must already follow.
    AnchorDesign();
    Anchor(lblAddTo, akLeft | akBottom);
    Anchor(rbInterface, akLeft | akBottom);
    Anchor(rbImplementation, akLeft | akBottom);
    Construct("TFrmUnitAdder");
}

TFrmUnitAdder::~TFrmUnitAdder()
{
    // The search calls this class's hooks: it ends before they go.
    StopSearch();
}

TUsesSection TFrmUnitAdder::TargetSection() const
{
    return CheckedSection(*rbInterface, *rbImplementation);
}

void TFrmUnitAdder::SetTargetSection(TUsesSection section)
{
    CheckSection(*rbInterface, *rbImplementation, section);
}

std::string TFrmUnitAdder::CompletedCaption()
{
    return "Add Unit";
}

void TFrmUnitAdder::GetExtensions(platform::TStringList& list)
{
    UnitFileExtensions(list);
}

bool TFrmUnitAdder::IncludeBrowsingPath()
{
    return false;
}

bool TFrmUnitAdder::AcceptTypedName()
{
    // Lets UpdateOK enable OK for text that is not blank, even with no row selected.
    return true;
}

bool TFrmUnitAdder::KeepExtension()
{
    return false;
}

void TFrmUnitAdder::AddProjectFile() {}

void TFrmUnitAdder::btnOKClick()
{
    TFrmUnitFinder::btnOKClick();
    // The base has already called accept(), but a modal run returns only after this handler does,
    // so the name still arrives in time. It is added as typed, untrimmed and without a path.
    if (SelectedCount() == 0)
        FSelectedFiles.Add(edUnitName->text().toUtf8().toStdString());
}

} // namespace lokset
