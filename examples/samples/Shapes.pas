unit Shapes;

{ A unit with a uses clause in each part. }

interface

uses
  SysUtils, Classes;

type
  TShape = class
  public
    function Area: Double; virtual; abstract;
  end;

implementation

uses
  Math, // for Pi
  StrUtils;

end.
