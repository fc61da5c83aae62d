#pragma once

class QThreadPool;

// Threads for the app's long work off the UI thread (reading a whole catalogue or workbook,
// compressing a picture, writing cached images). Qt paints large areas with tasks in its global
// pool and waits for them on the UI thread: work of seconds queued there froze every paint
// behind it, most of all on a machine with one or two cores.
QThreadPool* backgroundPool();
