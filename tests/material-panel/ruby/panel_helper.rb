# Shared by the Ruby tests of the material panel: labels, recording observers, and a fresh
# interpreter for checks that need a panel of their own.
require "minitest/autorun"
require_relative "panel_driver"
require "open3"
require "rbconfig"

module PanelHelper
  LABEL_KEYS = %w[
    mt-window-title mt-no-selected-lbl mt-type-group-box-title mt-bp-group-box-title
    mt-bp-diff-lbl mt-bp-trans-lbl mt-bp-rfl-lbl mt-rfl mt-bp-rfr-lbl mt-rfr-blur-cbox
    mt-bd-lbl mt-lem-group-box-title mt-lp-lbl mt-hi-button-title mt-hidden-cbox
    mt-adv-group-box mt-aa-bl opt-tab2-options-cs-lbl mt-apply-btn-title mt-close-btn-title
  ].freeze

  ENGLISH = [
    "Material", "No material selected", "Type", "Basic properties", "Diffuse", "Transparency", "Reflection",
    "Reflection", "Refraction", "Refraction blur", "BD", "Light emission", "Power", "HI", "Hidden", "Advanced",
    "Anti-aliasing", "CS", "Apply", "Close"
  ].freeze

  GERMAN = [
    "Material", "Kein Material ausgewählt", "Materialtyp", "Grundeigenschaften", "Diffus", "Transparenz",
    "Reflexion", "Reflexion aktivieren", "Brechung", "Brechungsunschärfe", "BD-Wert", "Lichtemission",
    "Lichtleistung", "Hohe Intensität", "Verborgen", "Erweitert", "Kantenglättung", "Kaustiken und Schatten",
    "Übernehmen", "Schließen"
  ].freeze

  def self.labels(title = "Material #{Process.pid}", texts = ENGLISH)
    LABEL_KEYS.zip(texts).to_h.merge("mt-window-title" => title)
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
