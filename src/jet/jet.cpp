// Jet 4.0 database engine.
namespace jet { int jetLayerAnchor = 0; }
