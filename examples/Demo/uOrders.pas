unit uOrders;

interface

uses
  uCustomers, Demo.Money;

type
  TOrderLine = record
    Article: string;
    Quantity: Integer;
    UnitPrice: TCents;
  end;

  TOrder = class
  private
    FCustomer: TCustomer;
    FLines: array of TOrderLine;
  public
    constructor Create(ACustomer: TCustomer);
    procedure AddLine(const Article: string; Quantity: Integer; UnitPrice: TCents);
    function LineCount: Integer;
    function Line(Index: Integer): TOrderLine;
    function Net: TCents;
    function Tax: TCents;
    function Total: TCents;
    property Customer: TCustomer read FCustomer;
  end;

const
  TaxPerMille = 190; { 19 % }

implementation

constructor TOrder.Create(ACustomer: TCustomer);
begin
  inherited Create;
  FCustomer := ACustomer;
end;

procedure TOrder.AddLine(const Article: string; Quantity: Integer; UnitPrice: TCents);
var
  N: Integer;
begin
  N := Length(FLines);
  SetLength(FLines, N + 1);
  FLines[N].Article := Article;
  FLines[N].Quantity := Quantity;
  FLines[N].UnitPrice := UnitPrice;
end;

function TOrder.LineCount: Integer;
begin
  Result := Length(FLines);
end;

function TOrder.Line(Index: Integer): TOrderLine;
begin
  Result := FLines[Index];
end;

function TOrder.Net: TCents;
var
  I: Integer;
begin
  Result := 0;
  for I := 0 to High(FLines) do
    Result := Result + FLines[I].Quantity * FLines[I].UnitPrice;
end;

function TOrder.Tax: TCents;
begin
  Result := ApplyRate(Net, TaxPerMille);
end;

function TOrder.Total: TCents;
begin
  Result := Net + Tax;
end;

end.
