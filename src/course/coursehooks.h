#pragma once
// What the course needs from the application while it builds and draws its scenery: one display
// preference and frames drawn on the program's screen outside the frame loop (the "Building
// Track" progress). The application implements it and hands it to _Course::AttachScene; the UI
// font comes with the scene context.

class CourseHost {
public:
    virtual ~CourseHost() = default;
    // The display preference "Display_Signs": place signs and banners along the course.
    virtual bool DisplaySigns() const = 0;
    // A frame outside the frame loop: BeginFrame false means none can be drawn now; EndFrame
    // presents it.
    virtual bool BeginFrame() = 0;
    virtual bool EndFrame() = 0;
};
