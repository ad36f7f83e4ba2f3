unit Geo.Points;

// A unit with a dotted name that uses other dotted names.

interface

uses
  System.SysUtils, System . Types;

type
  TGeoPoint = record
    X, Y: Double;
  end;

implementation

uses Geo.Units;

end.
