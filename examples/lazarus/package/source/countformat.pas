unit CountFormat;

{$mode objfpc}{$H+}

interface

uses
  Counts;

function SumText(const Values: array of Integer): string;

implementation

uses
  SysUtils;

function SumText(const Values: array of Integer): string;
begin
  Result := 'sum ' + IntToStr(Sum(Values));
end;

end.
