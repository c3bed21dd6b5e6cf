# Shared by the Ruby tests of the material panel: labels, recording observers, and a
# driver that clicks the real panel under Xvfb.
require "minitest/autorun"
require "open3"
require "rbconfig"

module PanelHelper
  LABEL_KEYS = %w[
    mt-window-title mt-no-selected-lbl mt-type-group-box-title mt-bp-group-box-title
    mt-bp-diff-lbl mt-bp-trans-lbl mt-bp-rfl-lbl mt-rfl mt-bp-rfr-lbl mt-rfr-blur-cbox
    mt-bd-lbl mt-lem-group-box-title mt-lp-lbl mt-hi-button-title mt-hidden-cbox
    mt-adv-group-box mt-aa-bl opt-tab2-options-cs-lbl mt-apply-btn-title mt-close-btn-title
  ].freeze

  def self.labels(title = "Material #{Process.pid}")
    LABEL_KEYS.to_h { |key| [key, key] }.merge("mt-window-title" => title, "mt-apply-btn-title" => "Apply",
                                                "mt-close-btn-title" => "Close")
  end

  # Appends [name, observer id, argument] to a shared log for every notification.
  class Recorder
    NOTIFICATIONS = %i[ready close material_properties_changed start_material_picker].freeze

    def initialize(log, name)
      @log = log
      @name = name
    end

    NOTIFICATIONS.each do |notification|
      define_method(notification) { |argument| @log << [notification, @name, argument] }
    end
  end

  # Runs a fresh interpreter with the extension on its load path, for checks that depend
  # on the process-wide state being new.
  def self.run_ruby(script, env = {})
    Open3.capture3(env, RbConfig.ruby, *$LOAD_PATH.grep(/material-panel/).flat_map { |dir| ["-I", dir] }, "-e", script)
  end
end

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

  # The bottom row holds Apply and Close side by side in the right-hand 177 points; the
  # eye-dropper button sits in the top-right corner.
  def click(control)
    x, y, width, height = geometry
    dx, dy = { apply: [142, height - 25], close: [width - 52, height - 25], eye_dropper: [width - 25, 28] }.fetch(control)
    system("xdotool", "mousemove", (x + dx).to_s, (y + dy).to_s, "click", "1", exception: true)
  end
end
