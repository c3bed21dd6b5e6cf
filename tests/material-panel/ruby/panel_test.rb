# The real panel under Xvfb: building it once, loading values, and the notifications that
# the user's clicks send to the host's observers.
require "MaterialProperties_Qen"
require "open3"
require "rbconfig"
require "stringio"
require_relative "panel_helper"

Window = Ostrel::MaterialPropertiesWindow_Qen
TITLE = "Material panel test #{Process.pid}"
LOG = []

# Raises from one notification while armed; registered before the panel exists.
class Raiser
  attr_accessor :armed

  def initialize(notification)
    @notification = notification
    @armed = true
  end

  def method_missing(name, *arguments)
    return super unless name == @notification
    raise "observer failure in #{name}" if @armed
  end

  def respond_to_missing?(name, include_private = false)
    name == @notification || super
  end
end

# Calls back into the panel from "ready": it must find the panel already built.
class ReentrantObserver
  def initialize(window)
    @window = window
  end

  def ready(_argument)
    LOG << [:ready, :reentrant, @window.show]
    @window.text = "set from ready"
  end
end

# The second instance's hash replaces the first one's: the panel, built through the first
# instance, must carry the title from the second.
FIRST = Window.new(PanelHelper.labels("not used: replaced before the panel is built"))
SECOND = Window.new(PanelHelper.labels(TITLE))
# Held only by the extension from here on.
FIRST.observe(PanelHelper::Recorder.new(LOG, :a))
SECOND.observe(Object.new)
SECOND.observe(PanelHelper::Recorder.new(LOG, :b))
FIRST.observe(ReentrantObserver.new(FIRST))
GUI_RAISER = Raiser.new(:material_properties_changed)
GUI_RAISER.armed = false
FIRST.observe(GUI_RAISER)
FIRST.observe(PanelHelper::Recorder.new(LOG, :a_again))
READY_RAISER = Raiser.new(:ready)
FIRST.observe(READY_RAISER)
FIRST.observe(PanelHelper::Recorder.new(LOG, :after_ready_raiser))
GC.start
GC.compact if GC.respond_to?(:compact)

BUILD_ERROR = begin
  FIRST.text = "Brick"
  nil
rescue RuntimeError => error
  error
end
READY_LOG = LOG.dup
READY_RAISER.armed = false

class PanelTest < Minitest::Test
  SURFACE = [40, 35, 25, true, 1.33, false, 12, 4, "Metallic"].freeze
  LIGHT = [60, true, :ignored, false, true].freeze

  def setup
    @driver = PanelDriver.new(TITLE)
    LOG.clear
    FIRST.on_closing
    FIRST.send(:initialize, PanelHelper.labels(TITLE))
    assert FIRST.show
    assert @driver.pump_until { @driver.visible? }, "the panel never appeared"
  end

  def click(control)
    @driver.click(control)
    @driver.pump_until { LOG.any? { |entry| entry[1] == :a } }
  end

  def applied
    LOG.clear
    click(:apply)
    values = LOG.select { |name, who, _| name == :material_properties_changed && who == :a }
    assert_equal 1, values.size, "one Apply reaches each observer once: #{LOG.inspect}"
    values.first[2]
  end

  def test_ready_goes_once_to_every_observer_in_order_and_an_observer_raising_stops_it
    assert_equal [[:ready, :a, [1.0]], [:ready, :b, [1.0]], [:ready, :reentrant, true], [:ready, :a_again, [1.0]]],
                 READY_LOG
    assert_match(/observer failure in ready/, BUILD_ERROR&.message)
    FIRST.observe(PanelHelper::Recorder.new(LOG, :late))
    FIRST.set_surface_properties(*SURFACE)
    FIRST.set_light_properties(*LIGHT)
    FIRST.updateMaterialTool(true)
    refute(LOG.any? { |name, _, _| name == :ready })
  end

  def test_apply_sends_the_fourteen_values_in_order_and_type
    FIRST.set_surface_properties(*SURFACE)
    FIRST.set_light_properties(*LIGHT)
    values = applied
    assert_equal [40.0, 35.0, 25.0, 1.0, "1.33", 0.0, 12.0, 60.0, 1.0, 0.0, 4, "Metallic", 0.0, 1.0], values
    assert_equal [Float] * 4 + [String] + [Float] * 5 + [Integer, String, Float, Float], values.map(&:class)
    assert_equal Encoding::UTF_8, values[4].encoding
    FIRST.set_light_properties(60, true, nil, true, false)
    values = applied
    assert_equal values[9], values[12]
    assert_equal 1.0, values[12]
  end

  def test_every_observer_hears_apply_and_one_registered_twice_hears_it_twice
    twice = PanelHelper::Recorder.new(LOG, :twice)
    FIRST.observe(twice)
    SECOND.observe(twice)
    applied
    heard = LOG.select { |name, _, _| name == :material_properties_changed }.map { |_, who, _| who }
    # Other tests add observers too; the first ones and the latest two are known.
    assert_equal %i[a b a_again after_ready_raiser], heard.first(4)
    assert_equal %i[twice twice], heard.last(2)
    assert_equal 2, heard.count(:twice)
  end

  def test_only_true_sets_a_check_box
    FIRST.set_surface_properties(100, 0, 0, 1, 0, "yes", 0, 0, "Default")
    FIRST.set_light_properties(50, true, nil, nil, false)
    values = applied
    assert_equal [0.0, 0.0, 1.0, 0.0, 0.0], values.values_at(3, 5, 8, 9, 13)
  end

  def test_a_bad_argument_raises_before_any_control_changes
    FIRST.set_surface_properties(*SURFACE)
    FIRST.set_light_properties(*LIGHT)
    before = applied
    bad_surfaces = [
      [TypeError, ["50", 35, 25, false, 1.0, true, 90, 1, "Default"]],
      [TypeError, [10, nil, 25, false, 1.0, true, 90, 1, "Default"]],
      [TypeError, [10, 35, 25, false, true, true, 90, 1, "Default"]],
      [TypeError, [10, 35, 25, false, 1.0, true, 90, "1", "Default"]],
      [RangeError, [10, 35, 25, false, 1.0, true, 90, 2**40, "Default"]],
      [TypeError, [10, 35, 25, false, 1.0, true, 90, 1, :Default]],
    ]
    bad_surfaces.each do |error, arguments|
      assert_raises(error, arguments.inspect) { FIRST.set_surface_properties(*arguments) }
    end
    assert_raises(TypeError) { FIRST.set_light_properties("10", false, nil, true, false) }
    assert_equal before, applied
  end

  def test_numbers_convert_like_ruby_numerics
    quietly { FIRST.set_surface_properties(10r, 20.5, 2**3, false, 2, false, 1e300, 2.9, "Default") }
    values = applied
    assert_equal [10.0, 20.5, 8.0], values.first(3)
    assert_equal "2", values[4] # matches no entry: the field's number is reported
    assert_equal 100.0, values[6] # the slider stops at 100
    assert_equal 2, values[10]
  end

  # Captures what the panel writes on $stderr while the block runs.
  def quietly
    captured = StringIO.new
    original = $stderr
    $stderr = captured
    begin
      yield
    ensure
      $stderr = original
    end
    captured.string
  end

  # None of these is exact in single precision; the user edits the diffuse field, which
  # has nothing to do with the others, and Apply must still report them as loaded.
  def test_values_the_user_did_not_touch_come_back_as_loaded_after_an_unrelated_edit
    [
      [[33.3, 0.8, 12.7, true, 1.52, false, 66.67, 3, "Default"], 0.4, "1.52"],
      [[10.1, 20.2, 30.3, false, 1.333, true, 0.01, 1, "Metallic"], 99.99, "1.333"],
      [[5, 0, 57.35, false, 1.000293, false, 12.34, 5, "Default"], 28.9, "1.000293"],
    ].each do |surface, power, refraction|
      FIRST.set_surface_properties(*surface)
      FIRST.set_light_properties(power, true, nil, false, false)
      @driver.type_into(:diffuse, "40")
      values = applied
      assert_equal [40.0] + surface[1, 2], values[0, 3], surface.inspect
      assert_equal refraction, values[4]
      assert_equal [surface[6], power, surface[7], surface[8]], values.values_at(6, 7, 10, 11)
    end
  end

  def test_out_of_range_values_are_clamped_and_said_once_while_unknown_entries_come_back
    log = quietly { FIRST.set_surface_properties(150, -5, 0, false, 1.52, false, 500, 9, "Glass") }
    lines = log.lines
    assert_equal 1, lines.size, log
    ["diffuse 150 clamped to 100", "transparency -5 clamped to 0", "BD value 500 clamped to 100",
     "anti-aliasing level 9 shown as \"Ultra\"", "material type \"Glass\" shown as \"Default\""].each do |part|
      assert_includes lines.first, part
    end
    log = quietly { FIRST.set_light_properties(-20, true, nil, false, false) }
    assert_match(/\AMaterialProperties_Qen: .*light power -20 clamped to 0\n\z/, log)
    assert_empty(quietly { FIRST.set_light_properties(20, true, nil, false, false) })
    values = applied
    assert_equal [100.0, 0.0, 0.0], values[0, 3]
    assert_equal 100.0, values[6]
    # Shown as the nearest entries; reported as the host gave them, since nobody changed them.
    assert_equal [9, "Glass"], values.values_at(10, 11)
  end

  # A panel of its own per label set, in a fresh interpreter: the panel grows with its
  # labels (every control's fit is checked by the C++ view test) and its fields and buttons
  # still work.
  def test_translated_labels_widen_the_panel_and_its_controls_still_work
    english_width = @driver.geometry[2]
    longer = PanelHelper::GERMAN.map { |text| "#{text} (eine deutlich längere Übersetzung, länger)" }
    widths = [PanelHelper::GERMAN, longer].map do |texts|
      title = "Translated #{texts.object_id}"
      out, err, status = PanelHelper.run_ruby(<<~RUBY)
        require "MaterialProperties_Qen"
        require "panel_driver"
        closed = 0
        applied = []
        observer = Object.new
        observer.define_singleton_method(:close) { |_| closed += 1 }
        observer.define_singleton_method(:material_properties_changed) { |values| applied << values }
        labels = #{PanelHelper::LABEL_KEYS.zip(texts).to_h.merge("mt-window-title" => title).inspect}
        window = Ostrel::MaterialPropertiesWindow_Qen.new(labels)
        window.observe(observer)
        window.show
        driver = PanelDriver.new(#{title.inspect})
        driver.pump_until { driver.visible? } or abort "the panel never appeared"
        puts driver.geometry[2]
        driver.type_into(:reflection, "15")
        driver.click(:apply)
        driver.pump_until { applied.any? }
        puts applied.size, applied.first&.at(2).to_i
        driver.click(:close)
        driver.pump_until { closed > 0 }
        puts closed
      RUBY
      assert status.success?, err
      width, applies, reflection, closed = out.lines.map { |line| Integer(line) }
      assert_equal [1, 15], [applies, reflection], "the typed reflection applied"
      assert_equal 1, closed, "Close closed the panel"
      width
    end
    assert_operator widths[0], :>, english_width
    assert_operator widths[1], :>, widths[0] + 150
  end

  # The README's example, run as written in a process of its own: the user applies, picks a
  # material with the eye dropper, applies again and closes, which ends the script.
  def test_the_readme_host_script_works_as_written
    readme = File.read(File.expand_path("../../../material-panel/README.md", __dir__))
    script = readme[/### A complete host script.*?```ruby\n(.*?)```/m, 1]
    refute_nil script, "the README has a host script"
    load_path = $LOAD_PATH.grep(/material-panel/).flat_map { |dir| ["-I", dir] }
    Open3.popen3(RbConfig.ruby, *load_path, "-e", script) do |stdin, stdout, stderr, host|
      stdin.close
      driver = PanelDriver.new("Material")
      begin
        assert driver.pump_until(10) { driver.visible? }, "the example's panel never appeared"
        [:apply, :eye_dropper, :apply, :close].each do |control|
          driver.click(control)
          sleep 0.3
        end
        assert host.join(10), "the example did not end when its panel closed"
      ensure
        Process.kill("KILL", host.pid) unless host.join(0)
      end
      assert host.value.success?, stderr.read
      assert_equal ["panel ready",
                    "applied: diffuse 70%, transparency 0%, reflection 30%, index 1.52, BD 10, power 0, level 3, type Default",
                    "applied: diffuse 10%, transparency 80%, reflection 10%, index 1.52, BD 0, power 0, level 3, type Default"],
                   stdout.read.lines.map(&:chomp)
    end
  end

  def test_the_eye_dropper_sends_start_material_picker_on_every_click
    FIRST.updateMaterialTool(false)
    click(:eye_dropper)
    LOG.clear
    click(:eye_dropper)
    assert_includes LOG, [:start_material_picker, :a, [1.0]]
    assert_equal true, FIRST.updateMaterialTool(nil)
  end

  def test_close_tells_the_observers_unless_the_host_is_closing
    click(:close)
    assert_includes LOG, [:close, :a, [1.0]]
    assert @driver.pump_until { !@driver.visible? }

    FIRST.on_closing
    FIRST.show
    assert @driver.pump_until { @driver.visible? }
    LOG.clear
    @driver.click(:close)
    assert @driver.pump_until { !@driver.visible? }
    Window.process_events(0.1)
    assert_empty LOG

    SECOND.send(:initialize, PanelHelper.labels("ignored: the panel exists"))
    FIRST.show
    assert @driver.pump_until { @driver.visible? }
    click(:close)
    assert_includes LOG, [:close, :a, [1.0]]
  end

  def test_an_observer_raising_during_a_click_is_reported_and_the_others_still_hear
    GUI_RAISER.armed = true
    captured = StringIO.new
    original = $stderr
    $stderr = captured
    begin
      values = applied
    ensure
      $stderr = original
      GUI_RAISER.armed = false
    end
    assert_equal 14, values.size
    assert_includes LOG.map { |_, who, _| who }, :a_again
    assert_match(/"material_properties_changed".*observer failure/m, captured.string)
  end

  def test_observers_held_only_by_the_extension_survive_garbage_collection
    5.times { |i| FIRST.observe(PanelHelper::Recorder.new(LOG, :"collected#{i}")) }
    GC.start(full_mark: true, immediate_sweep: true)
    GC.compact if GC.respond_to?(:compact)
    FIRST.text = "after compaction"
    GC.stress = true
    begin
      FIRST.set_surface_properties(*SURFACE)
    ensure
      GC.stress = false
    end
    applied
    heard = LOG.map { |_, who, _| who }
    5.times { |i| assert_includes heard, :"collected#{i}" }
  end

  def test_text_and_icon_path_take_strings_only
    assert_equal true, FIRST.send(:text=, "Brick \xFF\xFE broken".b)
    assert_raises(TypeError) { FIRST.text = 42 }
    assert_equal true, FIRST.send(:icon_path=, "/nonexistent/eye.png")
    assert_equal true, FIRST.send(:icon_path=, __FILE__)
    assert_raises(ArgumentError) { FIRST.icon_path = "/tmp/a.png\0/etc/passwd" }
    assert_raises(TypeError) { FIRST.icon_path = nil }
    # Still alive and answering after each of them.
    assert_equal 14, applied.size
  end

  def test_the_panel_belongs_to_the_thread_that_started_it
    assert_raises(ThreadError) { Thread.new { Thread.current.report_on_exception = false; FIRST.show }.join }
    assert_raises(ThreadError) { Thread.new { Thread.current.report_on_exception = false; Window.process_events }.join }
  end

  StopWaiting = Class.new(StandardError)

  # Only a thread that runs while the main thread waits can end the wait early.
  def test_process_events_lets_other_ruby_threads_run_while_it_waits
    main = Thread.current
    worker = Thread.new do
      sleep 0.05
      main.raise(StopWaiting)
    end
    assert_raises(StopWaiting) { Window.process_events(60) }
    worker.join
  end
end
