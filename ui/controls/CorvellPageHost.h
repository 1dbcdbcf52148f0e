#pragma once

class CorvellPage;

// What a page may ask of the editor that shows it: to go back to the main
// page or to show another page. The editor implements it; pages and the
// preset browser know the editor only through it, so they need nothing of
// the editor's own layer.
class CorvellPageHost
{
public:
    virtual ~CorvellPageHost() = default;

    // Does nothing while there is no main page yet.
    virtual void showMainPage() = 0;

    // `page` must not be null. Showing the current page again hides and
    // shows it again.
    virtual void setCurrentPage (CorvellPage* page) = 0;
};
