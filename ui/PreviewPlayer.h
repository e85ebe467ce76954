// The session's movie player for the preview. The web view and the emulator's code take seconds
// to load; the main window has them loaded once, while it is idle, into a player it keeps
// hidden, and each preview window borrows that player and gives it back when it closes, so the
// preview shows its first slide without waiting for them. A player whose page died or stopped
// answering is replaced by a new one; one that is only slow to load is left to load.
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
// or lends its own already. A session player whose page ended while it was lent is first
// replaced by a new one, which loads the movie itself.
player::PlayerView* BorrowPreviewPlayer(QWidget* parent);

// Takes the session's player back: its movie is stopped and it goes back to its home, hidden;
// a player whose page ended meanwhile is replaced by a new one, prepared. Any other player
// is left to its parent.
void ReturnPreviewPlayer(player::PlayerView* view);

// The session's player when there is one (for tests), else nullptr.
player::PlayerView* SessionPreviewPlayer();

// Switches preparing on (the default) or off; returns the setting before. Tests that don't
// preview switch it off: each player runs a browser process of its own.
bool SetPreviewPreparation(bool on);

}  // namespace desk
