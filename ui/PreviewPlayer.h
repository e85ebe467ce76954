// The session's movie player for the preview. The web view and the emulator's code take seconds
// to load; the main window has them loaded once, while it is idle, into a player it keeps
// hidden, and each preview window borrows that player and gives it back when it closes, so the
// preview shows its first slide without waiting for them.
#pragma once

class QWidget;

namespace player {
class PlayerView;
}

namespace desk {

// Makes the session's player in a hidden window that `home` (the main window) owns, once the
// event loop is idle, and prepares it. Does nothing while preparing is switched off.
void PreparePreviewPlayerWhenIdle(QWidget& home);

// The session's player as a child of `parent`, shown; a new player when the session has none
// or lends its own already.
player::PlayerView* BorrowPreviewPlayer(QWidget* parent);

// Takes the session's player back: its movie is stopped and it goes back to its home, hidden.
// Any other player is left to its parent.
void ReturnPreviewPlayer(player::PlayerView* view);

// The session's player when there is one (for tests), else nullptr.
player::PlayerView* SessionPreviewPlayer();

// Switches preparing on (the default) or off; returns the setting before. Tests that don't
// preview switch it off: each player runs a browser process of its own.
bool SetPreviewPreparation(bool on);

}  // namespace desk
