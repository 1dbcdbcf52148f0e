#pragma once

#include "ui/controls/CorvellPage.h"

class ZestrelProcessor;

// A page that works on the product's processor: the base of the main page.
class CorvellGUIComponent : public CorvellPage
{
public:
    explicit CorvellGUIComponent (ZestrelProcessor& processor);
    ~CorvellGUIComponent() override;

    ZestrelProcessor& processor;
};
