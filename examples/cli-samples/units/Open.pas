unit Open;

interface

uses SysUtils, Classes

type
  TPoint2 = record X, Y: Integer; end;

implementation

end.
