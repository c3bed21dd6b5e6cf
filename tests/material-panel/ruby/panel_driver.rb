# Drives the real panel under Xvfb through the X server, as a user would.
require "open3"

# Clicks the panel through the X server, as a user would. Without a window manager the
# panel's client area starts at the window's origin.
class PanelDriver

  def initialize(title)
    @title = title
  end

  def pump_until(seconds = 5)
    deadline = Process.clock_gettime(Process::CLOCK_MONOTONIC) + seconds
    until yield
      return false if Process.clock_gettime(Process::CLOCK_MONOTONIC) > deadline
      Ostrel::MaterialPropertiesWindow_Qen.process_events(0.02)
    end
    true
  end

  def visible?
    out, = Open3.capture2("xdotool", "search", "--onlyvisible", "--name", "^#{Regexp.escape(@title)}$")
    !out.strip.empty?
  end

  def geometry
    out, status = Open3.capture2("xdotool", "search", "--name", "^#{Regexp.escape(@title)}$", "getwindowgeometry", "--shell")
    raise "panel window not found" unless status.success?
    values = out.lines.to_h { |line| line.strip.split("=", 2) }
    %w[X Y WIDTH HEIGHT].map { |key| Integer(values.fetch(key)) }
  end

  # The bottom row holds Apply and Close side by side right of the label column, which is
  # 100 points wide while the row labels fit it (the English ones do); the eye-dropper
  # button sits in the top-right corner. Close ends 10 points from the right edge whatever
  # the labels.
  def click(control)
    x, y, width, height = geometry
    button = (width - 10 - 100 - 8) / 2
    dx, dy = { apply: [100 + button / 2, height - 25], close: [width - 20, height - 25],
               eye_dropper: [width - 25, 28] }.fetch(control)
    system("xdotool", "mousemove", (x + dx).to_s, (y + dy).to_s, "click", "1", exception: true)
  end

  # How many Tab presses take the keyboard from the eye dropper to each value field: the
  # type list, then each field followed by its slider, the reflection check box before the
  # refraction field, and its list and blur check box before BD.
  TABS_FROM_EYE_DROPPER = { diffuse: 2, transparency: 4, reflection: 6, refraction: 9, bd: 12 }.freeze

  # Types into a value field as a user would, replacing its text. Two clicks on the eye
  # dropper give it the keyboard and leave its state as it was.
  def type_into(field, text)
    2.times do
      click(:eye_dropper)
      Ostrel::MaterialPropertiesWindow_Qen.process_events(0.1)
    end
    system("xdotool", "key", *(["Tab"] * TABS_FROM_EYE_DROPPER.fetch(field)), "ctrl+a", exception: true)
    system("xdotool", "type", text, exception: true)
    Ostrel::MaterialPropertiesWindow_Qen.process_events(0.2)
  end
end
