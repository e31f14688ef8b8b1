#pragma once

// Whole pixels, the screen's origin at its top-left corner and y growing downwards.
namespace tixing::platform::window {

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool contains(Point p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
    Point topLeft() const { return {x, y}; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace tixing::platform::window
