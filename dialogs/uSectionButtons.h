#pragma once
// The pair of "add to" radio buttons that the unit adder and Find Declaring Unit share: the
// implementation button is disabled for a program, whose one clause counts as usProgram.

#include "editing/uUsesSection.h"

#include <QRadioButton>

namespace lokset {

/// usProgram while the implementation button is disabled; else the checked section.
inline TUsesSection CheckedSection(const QRadioButton& interfaceButton,
                                   const QRadioButton& implementationButton)
{
    if (!implementationButton.isEnabled())
        return usProgram;
    return interfaceButton.isChecked() ? usInterface : usImplementation;
}

/// Enables the implementation button unless `section` is usProgram, and checks the section's
/// button (usProgram checks the interface one).
inline void CheckSection(QRadioButton& interfaceButton, QRadioButton& implementationButton,
                         TUsesSection section)
{
    implementationButton.setEnabled(section != usProgram);
    if (section == usImplementation)
        implementationButton.setChecked(true);
    else
        interfaceButton.setChecked(true);
}

} // namespace lokset
