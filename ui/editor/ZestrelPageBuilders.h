#pragma once

// Lets the effect's parameter set build its two pages (the control page
// and the compact parameter page), which live in the editor's layer. The
// editor calls it before it builds a page; calling it again does no harm.
void installZestrelPageBuilders();
