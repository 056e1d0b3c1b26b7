#pragma once

#include <functional>

class QWidget;

// The configuration windows (the wizard and its single pages, the slides dialog) as the main window
// reaches them. They live in the configuration library, which builds on this one; the program
// hands the main window its instance at start (a main window without one logs the requests).
class IConfigWindows
{
public:
    virtual ~IConfigWindows() = default;
    // Creates, links, fills and shows the pages of the set (WizardPages bits); an open wizard is
    // discarded first.
    virtual void OnWizardLaunch(int pages) = 0;
    // Destroys every page (nothing is saved).
    virtual void DestroyWizard() = 0;
    // The slides dialog: created and filled at the first request, then only shown again.
    virtual void OnConfigSlides() = 0;
    // The slides dialog's window while it exists (shown or hidden), else null.
    virtual QWidget* SlidesWindow() const = 0;
    // Runs `then` once, when the wizard that is open now is finished or cancelled; false (and
    // `then` dropped) when no wizard is open. A later call replaces an earlier one; an empty
    // function drops it.
    virtual bool WhenWizardCloses(std::function<void()> then) = 0;
};
