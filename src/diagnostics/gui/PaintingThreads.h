#pragma once
// How many threads Qt's painting of the program's windows takes.

// Qt's raster engine hands a fill of more than 96 spans (the antialiased edges of a progress bar
// already) to the global thread pool in parts and waits until all are done. For the small areas the
// windows repaint at every step of a run, waking the pool's threads costs several times the fill
// itself: with one pool thread a run takes a fifth to two fifths less processor time, and the pixels
// stay the same. Called once, before the first window shows.
void limitPaintingThreads();
