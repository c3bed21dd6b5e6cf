# The Ruby interface without a display: the class, its methods, argument checks, and the
# calls that must never build the panel.
ENV.delete("DISPLAY")
ENV.delete("WAYLAND_DISPLAY")
require "MaterialProperties_Qen"
require_relative "panel_helper"

class InterfaceTest < Minitest::Test
  Window = Ostrel::MaterialPropertiesWindow_Qen

  def test_the_class_lives_in_the_ostrel_module_with_nine_methods_of_fixed_arity
    assert_instance_of Module, Ostrel
    assert_equal Object, Window.superclass
    expected = { show: 0, "text=": 1, "icon_path=": 1, set_surface_properties: 9, set_light_properties: 5,
                 updateMaterialTool: 1, observe: 1, on_closing: 0 }
    assert_equal expected.keys.sort, Window.public_instance_methods(false).sort
    expected.each { |name, arity| assert_equal arity, Window.instance_method(name).arity, name }
    assert_equal 1, Window.instance_method(:initialize).arity
    assert_includes Window.private_instance_methods(false), :initialize
  end

  def test_wrong_argument_counts_raise_argument_error
    window = Window.new(PanelHelper.labels)
    [[:show, 1], [:observe, 0], [:observe, 2], [:on_closing, 1], [:set_surface_properties, 8],
     [:set_light_properties, 6], [:updateMaterialTool, 0], [:"text=", 2]].each do |name, count|
      assert_raises(ArgumentError, name) { window.public_send(name, *Array.new(count, 1)) }
    end
    assert_raises(ArgumentError) { Window.new }
    assert_raises(ArgumentError) { Window.process_events(1, 2) }
    assert_raises(TypeError) { Window.process_events("1") }
  end

  def test_bad_label_objects_raise_instead_of_crashing_the_host
    assert_raises(TypeError) { Window.new(nil) }
    assert_raises(TypeError) { Window.new(PanelHelper.labels.to_a) }
    # Every missing key in one message, so the host's developer fixes the hash in one go.
    missing = %w[mt-aa-bl mt-window-title opt-tab2-options-cs-lbl]
    error = assert_raises(ArgumentError) { Window.new(PanelHelper.labels.reject { |key, _| missing.include?(key) }) }
    missing.each { |key| assert_includes error.message, "\"#{key}\"" }
    error = assert_raises(TypeError) { Window.new(PanelHelper.labels.merge("mt-rfl" => :symbol, "mt-bd-lbl" => 4)) }
    assert_match(/"mt-rfl" \(Symbol\).*"mt-bd-lbl" \(Integer\)/, error.message)
    # Symbol keys are not the String keys the panel looks up.
    assert_raises(ArgumentError) { Window.new(PanelHelper.labels.transform_keys(&:to_sym)) }
  end

  def test_initialize_returns_the_receiver_and_extra_keys_are_fine
    window = Window.allocate
    assert_same window, window.send(:initialize, PanelHelper.labels.merge("other" => 3))
  end

  def test_observe_and_on_closing_answer_true_without_building_the_panel
    log = []
    window = Window.new(PanelHelper.labels)
    assert_equal true, window.observe(PanelHelper::Recorder.new(log, :a))
    assert_equal true, window.on_closing
    assert_equal true, Window.process_events
    assert_empty log
  end

  def test_without_a_display_the_panel_methods_raise_and_the_process_lives_on
    out, err, status = PanelHelper.run_ruby(<<~RUBY, "DISPLAY" => nil, "WAYLAND_DISPLAY" => nil)
      require "MaterialProperties_Qen"
      log = []
      observer = Object.new
      observer.define_singleton_method(:ready) { |argument| log << argument }
      keys = #{PanelHelper::LABEL_KEYS.inspect}
      window = Ostrel::MaterialPropertiesWindow_Qen.new(keys.to_h { |key| [key, key] })
      window.observe(observer)
      2.times do
        begin
          window.show
        rescue RuntimeError => error
          puts error.message
        end
      end
      puts log.size
    RUBY
    assert status.success?, err
    lines = out.lines.map(&:chomp)
    assert_equal 3, lines.size, out
    assert_match(/display/i, lines[0])
    assert_equal lines[0], lines[1]
    assert_equal "0", lines[2]
  end

  def test_the_panel_needs_labels_and_checks_them_again_when_it_is_built
    out, err, status = PanelHelper.run_ruby(<<~RUBY, "DISPLAY" => nil)
      require "MaterialProperties_Qen"
      keys = #{PanelHelper::LABEL_KEYS.inspect}
      window = Ostrel::MaterialPropertiesWindow_Qen.allocate
      begin
        window.show
      rescue RuntimeError => error
        puts error.message
      end
      labels = keys.to_h { |key| [key, key] }
      window = Ostrel::MaterialPropertiesWindow_Qen.new(labels)
      labels.delete("mt-close-btn-title")
      begin
        window.text = "x"
      rescue ArgumentError => error
        puts error.message
      end
    RUBY
    assert status.success?, err
    lines = out.lines.map(&:chomp)
    assert_match(/labels/, lines[0])
    assert_match(/mt-close-btn-title/, lines[1])
  end
end
