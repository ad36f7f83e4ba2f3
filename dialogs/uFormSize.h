#pragma once
// The saved outer size of a dialog, per dialog class ("TFrmUnitFinder-Width" and "-Height"
// under the add-in's key). Main thread only.

#include <QWidget>

#include <string>

namespace lokset {

/// The run-time class name without its C++ namespace ("TFrmUnitAdder"): the name LoadFormSize
/// used for this form, else metaObject()->className(). Every dialog class that keeps a size
/// needs its own Q_OBJECT, or it reports its base class's name.
std::string FormClassName(const QWidget& form);

/// Sets the form's outer size to the stored width and height, each only where stored; the
/// design size stays otherwise. The form's minimum and maximum sizes still apply. Raises
/// ERegistryException for a stored value that is not an integer.
/// The name is the run-time class at the time of the call: in C++ a base class's constructor
/// sees only the base class, so call it once the most derived class is constructed (or pass
/// `className`). The form remembers the name, so that SaveFormSize from a base destructor
/// still saves under it.
void LoadFormSize(QWidget& form);
void LoadFormSize(QWidget& form, const std::string& className);

/// Stores the form's outer size under FormClassName(form), creating the key if missing. Never
/// raises (dialogs call it while they are destroyed); false when nothing could be stored.
bool SaveFormSize(const QWidget& form) noexcept;

} // namespace lokset
