#include "framework/platform/WindowAboveOwner.h"

#include "framework/platform/X11Windows.h"

namespace kestrune
{
namespace
{
// Often enough that a box lifted back is not noticed; one look at the stacking order each time.
constexpr int checkIntervalMs = 250;
} // namespace

WindowAboveOwner::WindowAboveOwner (juce::Component& windowIn, juce::Component& ownerIn)
    : juce::ComponentMovementWatcher (&windowIn), window (&windowIn), owner (&ownerIn)
{
    // Already on the desktop: no peer change will come for this window.
    makeTransient();
    startTimer (checkIntervalMs);
}

WindowAboveOwner::~WindowAboveOwner()
{
    cancelPendingUpdate();
}

juce::Component* WindowAboveOwner::ownerFor (juce::Component* associated)
{
    if (associated == nullptr)
        associated = juce::Component::getCurrentlyModalComponent();

    return associated != nullptr ? associated->getTopLevelComponent() : nullptr;
}

void WindowAboveOwner::componentPeerChanged()
{
    makeTransient();
}

void WindowAboveOwner::componentVisibilityChanged()
{
    triggerAsyncUpdate();
}

void WindowAboveOwner::componentBroughtToFront (juce::Component&)
{
    // After JUCE has stacked the other modal windows (behind it, as it thinks).
    triggerAsyncUpdate();
}

void WindowAboveOwner::timerCallback()
{
    keepAbove();
}

void WindowAboveOwner::handleAsyncUpdate()
{
    keepAbove();
}

void WindowAboveOwner::makeTransient()
{
    auto* peer = window != nullptr ? window->getPeer() : nullptr;
    auto* ownerPeer = owner != nullptr ? owner->getPeer() : nullptr;

    if (peer == nullptr || ownerPeer == nullptr || peer == ownerPeer)
        return;

    if (X11Windows::setTransientFor (*peer, *ownerPeer))
        transientFor = ownerPeer->getNativeHandle();
}

void WindowAboveOwner::keepAbove()
{
    auto* peer = window != nullptr && window->isShowing() ? window->getPeer() : nullptr;
    auto* ownerPeer = owner != nullptr && owner->isShowing() ? owner->getPeer() : nullptr;

    if (peer == nullptr || ownerPeer == nullptr || peer == ownerPeer)
        return;

    // The owner's window was made anew (an always-on-top change does that).
    if (ownerPeer->getNativeHandle() != transientFor)
        makeTransient();

    X11Windows::raiseAboveOwner (*peer, *ownerPeer);
}
} // namespace kestrune
