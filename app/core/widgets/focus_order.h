#pragma once

class QWidget;

// Makes Tab and Shift+Tab walk the focusable widgets under `root` in the order its layouts place
// them, top to bottom and left to right (a scroll area's content where the area stands), however
// late each was created. Call again after controls are rebuilt.
void setTabOrderAsLaidOut(QWidget* root);
