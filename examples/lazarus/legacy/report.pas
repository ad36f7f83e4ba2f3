unit Report;

{$mode objfpc}{$H+}

interface

uses
  Tallies;

function Describe(const T: TTally): string;

implementation

uses
  SysUtils;

function Describe(const T: TTally): string;
begin
  Result := Format('%d items, %d in all', [T.Items, T.Total]);
end;

end.
