#pragma once

// Included by the preset manager's sources after JUCE's headers. GCC 12
// misreads the iterator that juce::ListenerList keeps on the stack while it
// calls listeners as a dangling pointer; the warning is switched off for the
// rest of the including file.
#if defined (__GNUC__) && ! defined (__clang__) && __GNUC__ >= 12
 #pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
