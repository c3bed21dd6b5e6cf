# Drives the real panel under Xvfb through the X server, as a user would.
require "open3"
require "panel_probe"

# Clicks the panel through the X server, as a user would. A panel that this process shows
# has its controls found by name (PanelProbe); one shown by another process (a host script
# run on its own) is clicked by its layout, which holds for the English labels. Without a
# window manager the panel's client area starts at the window's origin.
class PanelDriver

  # The controls' names in the panel.
  CONTROL_NAMES = {
    eye_dropper: "eye-dropper", apply: PanelProbe::APPLY, close: PanelProbe::CLOSE,
    diffuse: "diffuse-field", transparency: "transparency-field", reflection: "reflection-field",
    refraction: "refraction-field", bd: "bd-field"
  }.freeze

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

  def click(control)
    x, y = centre_of(control)
    system("xdotool", "mousemove", x.to_s, y.to_s, "click", "1", exception: true)
  end

  # Types into a value field as a user would, replacing its text: a click gives it the
  # keyboard.
  def type_into(field, text)
    raise "#{field} is not found in this process's panel" unless PanelProbe.rect(@title, CONTROL_NAMES.fetch(field))
    click(field)
    Ostrel::MaterialPropertiesWindow_Qen.process_events(0.1)
    system("xdotool", "key", "ctrl+a", exception: true)
    system("xdotool", "type", text, exception: true)
    Ostrel::MaterialPropertiesWindow_Qen.process_events(0.2)
  end

  private

  # Where to click a control on the screen.
  def centre_of(control)
    rect = PanelProbe.rect(@title, CONTROL_NAMES.fetch(control))
    return [rect[0] + rect[2] / 2, rect[1] + rect[3] / 2] if rect
    # Another process's panel: the bottom row holds Apply and Close side by side right of
    # the label column, which is 100 points wide while the row labels fit it (the English
    # ones do); the eye-dropper button sits in the top-right corner. Close ends 10 points
    # from the right edge whatever the labels.
    x, y, width, height = geometry
    button = (width - 10 - 100 - 8) / 2
    dx, dy = { apply: [100 + button / 2, height - 25], close: [width - 20, height - 25],
               eye_dropper: [width - 25, 28] }.fetch(control)
    [x + dx, y + dy]
  end
end
