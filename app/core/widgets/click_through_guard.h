#pragma once

// A press that closes a dialog or a sheet, and the rest of its double click, stays with it: the
// second click of a double click on "Selesai" must not land on the product tile beneath and put
// that product into the next sale. Installed once for the whole app.

class QApplication;

void installClickThroughGuard(QApplication& app);
