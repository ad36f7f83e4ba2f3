unit Counts;

{$mode objfpc}{$H+}

interface

function Sum(const Values: array of Integer): Integer;

implementation

function Sum(const Values: array of Integer): Integer;
var
  V: Integer;
begin
  Result := 0;
  for V in Values do
    Inc(Result, V);
end;

end.
